#pragma once

// The two structure AI dialogs: "AI 结构反推" asks the service for a mechanism that draws a target
// trajectory (or takes the local first draft), "AI 机构轨迹推理" asks it to fit a sketched
// mechanism's end point to the target. One request at a time; closing the dialog drops a request
// that still runs, so a late answer is never applied.

#include "modules/linkage/domain/linkage_doc.h"
#include "modules/structure/domain/structure_scoring.h"
#include "ui/dialogs/app_dialog.h"

#include <QList>
#include <QPointF>
#include <QUrl>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kvq {

class AiConfig;
class HttpTransport;
class StructureAiRequest;

// What the refinement dialog closes with.
struct StructureRefineAiRecord {
    QString adjustments;
    double confidence = 0;
    bool feasible = false;
    LinkageDocPtr mechanism;
    QString model;
    QString reason;
    QString thinking;
};

class StructureAiDialog : public AppDialog {
public:
    // Inference: the target points alone.
    StructureAiDialog(QWidget* context, AiConfig& config, QList<QPointF> trajectory);
    // Refinement of the sketch's end point.
    StructureAiDialog(QWidget* context, AiConfig& config, LinkageDocPtr sketch, QString endPointId,
        QList<QPointF> trajectory);
    ~StructureAiDialog() override;

    // Where requests go: the application's transport and service unless changed.
    void setService(HttpTransport& transport, const QUrl& host);

    void _run();
    void _local();
    bool running() const { return _running; }
    const std::optional<StructureAiProposal>& proposal() const { return _proposal; }
    const std::optional<StructureRefineAiRecord>& refinement() const { return _refinement; }

protected:
    void done(int result) override;

private:
    bool _refine() const { return _sketch != nullptr; }
    void _build();
    void _fail(std::exception_ptr failure);
    void _refresh();

    AiConfig& _config;
    HttpTransport* _transport;
    QUrl _host;
    LinkageDocPtr _sketch; // set for the refinement
    QString _endPointId;
    QList<QPointF> _trajectory;

    bool _running = false;
    std::optional<QString> _errorText;
    std::optional<StructureAiProposal> _proposal;
    std::optional<StructureRefineAiRecord> _refinement;
    std::unique_ptr<StructureAiRequest> _request;

    QLabel* _statusIcon = nullptr;
    QLabel* _statusText = nullptr;
    QWidget* _statusBox = nullptr;
    QPlainTextEdit* _requirement = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _localButton = nullptr;
    QPushButton* _main = nullptr;
};

// The dialogs run modally; nothing when cancelled.
std::optional<StructureAiProposal> showStructureAiDialog(QWidget* context, const QList<QPointF>& trajectory);
std::optional<StructureRefineAiRecord> showStructureRefineAiDialog(QWidget* context,
    const LinkageDocPtr& sketch, const QString& endPointId, const QList<QPointF>& trajectory);

} // namespace kvq
