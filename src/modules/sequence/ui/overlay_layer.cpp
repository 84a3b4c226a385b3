#include "modules/sequence/ui/overlay_layer.h"

#include "model/units.h"
#include "modules/sequence/export/export_fit.h"
#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/ui/legend_rows.h"
#include "modules/sequence/ui/overlay_mini_painters.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "render/pool_threads.h"
#include "state/app_controller.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QFuture>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScrollArea>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace kvq {

namespace {

constexpr int margin = 18;
constexpr int legendWidth = 268;
constexpr int belowToolbar = 70;

// The rounded box of every overlay card: the card colour slightly see-through over the canvas.
void drawCardBox(QPainter& p, QSizeF size, Argb border, Argb fill)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(box, withOpacity(fill, 0.96));
    p.setPen(QPen(qcolor(border), 1));
    p.drawPath(box);
}

// Cards up to this many device rows are copied from a kept image of their box.
constexpr int keptBoxRows = 512;
// Copied in bands of at most this many rows.
constexpr int boxBandRows = 64;
// The height of the card whose kept box gives a taller card its ends: more than twice the rows of
// a band and of a rounded corner at any usual pixel ratio.
constexpr int tallCardEnds = 256;

struct CardBoxKey {
    QSize size;
    qreal ratio;
    Argb border;
    Argb fill;
    bool operator==(const CardBoxKey&) const = default;
};

size_t qHash(const CardBoxKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.size.width(), k.size.height(), k.ratio, k.border, k.fill);
}

// The box of a card of that size at the pixel ratio, drawn on a clear image on a thread of Qt's
// pool and kept by its size and colours (null without memory); the cards of a screen share a few.
const QImage& keptCardBox(QSize size, qreal ratio, Argb border, Argb fill)
{
    static QHash<CardBoxKey, QImage> kept;
    const CardBoxKey key { size, ratio, border, fill };
    if (const auto it = kept.constFind(key); it != kept.constEnd())
        return *it;
    if (kept.size() >= 64)
        kept.clear();
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    if (!image.isNull())
        onPoolThread([&] {
            image.fill(Qt::transparent);
            QPainter on(&image);
            drawCardBox(on, QSizeF(size), border, fill);
        });
    return *kept.insert(key, std::move(image));
}

// Paints the card's box on the widget. On the GUI thread the raster engine hands every fill of
// more than about a hundred row runs to Qt's pool in parts and waits for them: the anti-aliased
// box of a small tile makes that many, its fill costs ten times what it costs on a thread of the
// pool, and the cards are painted again over every frame of the canvas. A card on whole device
// pixels is copied from a kept image of its box in bands of rows too few for that (its pixels
// within two levels of the box drawn on the widget); a taller one (the legend of a large
// document) from the rounded ends of a kept box and its straight rows between them, where the
// paint reaches. Off whole pixels, a tall card is filled on a thread of the pool, by that thread
// alone.
void paintCardBox(QWidget* widget, const QRect& exposed, Argb border, Argb fill = tok().surface)
{
    QPainter p(widget);
    const qreal ratio = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const QTransform toDevice = p.deviceTransform();
    const int rows = qRound(widget->height() * ratio);
    const bool whole = toDevice.type() <= QTransform::TxScale && toDevice.m11() == ratio
        && toDevice.m22() == ratio && toDevice.dx() == std::round(toDevice.dx())
        && toDevice.dy() == std::round(toDevice.dy())
        && widget->width() * ratio == std::round(widget->width() * ratio) && widget->height() * ratio == rows;
    const QImage* box
        = whole && rows <= keptBoxRows ? &keptCardBox(widget->size(), ratio, border, fill) : nullptr;
    if (box && !box->isNull()) {
        for (int y = 0; y < rows; y += boxBandRows) {
            const int band = std::min(boxBandRows, rows - y);
            p.drawImage(
                QRectF(0, y / ratio, widget->width(), band / ratio), *box, QRectF(0, y, box->width(), band));
        }
        return;
    }
    // The ends of the box of a card `tallCardEnds` high, its straight rows between them.
    const int endRows = qRound(tallCardEnds * ratio);
    const QImage* ends = whole && endRows == tallCardEnds * ratio
        ? &keptCardBox(QSize(widget->width(), tallCardEnds), ratio, border, fill)
        : nullptr;
    if (ends && !ends->isNull()) {
        const int half = endRows / 2;
        const int last = std::min(rows, int(std::ceil((exposed.bottom() + 1) * ratio)));
        for (int y = std::max(0, int(std::floor(exposed.top() * ratio))); y < last;) {
            int from = half - boxBandRows; // straight rows
            int band = rows - half - y;
            if (y < half) {
                from = y;
                band = half - y;
            } else if (y >= rows - half) {
                from = y - (rows - endRows);
                band = rows - y;
            }
            band = std::min({ band, boxBandRows, last - y });
            p.drawImage(QRectF(0, y / ratio, widget->width(), band / ratio), *ends,
                QRectF(0, from, ends->width(), band));
            y += band;
        }
        return;
    }
    const auto paint = [&] { drawCardBox(p, QSizeF(widget->size()), border, fill); };
    if (widget->height() > 96 && widget->visibleRegion().boundingRect().height() > 96)
        onPoolThread(paint);
    else
        paint();
}

template <typename L> L* tinted(L* label, Argb colour)
{
    label->setStyleSheet(QStringLiteral("color:%1;").arg(qcolor(colour).name(QColor::HexArgb)));
    return label;
}

QLabel* colouredLabel(const QString& text, double pixelSize, int weight, Argb colour)
{
    return tinted(makeLabel(text, pixelSize, weight), colour);
}

QLabel* iconLabel(const QString& icon, Argb colour, int size)
{
    auto* label = new QLabel;
    label->setPixmap(materialPixmap(icon, qcolor(colour), size));
    label->setFixedSize(size, size);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QVBoxLayout* column(QWidget* widget, int spacing, QMargins margins = { 12, 10, 12, 12 })
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Sets the text unless it is already shown: the cards refresh on every notification, a drag on
// the canvas included.
void showText(ElidedLabel* label, const QString& text)
{
    if (label->fullText() != text)
        label->setFullText(text);
}

// A card of the legend column; it lets the pointer through.
class OverlayCard : public QWidget {
public:
    explicit OverlayCard(std::optional<Argb> border = std::nullopt)
        : _border(border)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        paintCardBox(this, event->rect(), _border.value_or(tok().border));
    }

private:
    std::optional<Argb> _border;
};

// The view's name with, in the timing views, the hint on the dependency line styles after it in a
// smaller muted style; two lines at most, cut with an ellipsis.
class OverlayTitle : public QWidget {
public:
    OverlayTitle()
    {
        setObjectName(QStringLiteral("overlayTitle"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _layout.setCacheEnabled(true);
    }

    void setTexts(const QString& name, const QString& hint)
    {
        if (name == _name && hint == _hint)
            return;
        _name = name;
        _hint = hint;
        _laidWidth = -1;
        setAccessibleName(hint.isEmpty() ? name : name + QStringLiteral("  ") + hint);
        update();
    }

    int heightForWidth(int width) const override { return qCeil(_laidOut(width).height); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Lines lines = _laidOut(width());
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        _layout.draw(&p, QPointF(0, 0));
        if (lines.cutAt >= 0) {
            const QTextLine last = _layout.lineAt(_layout.lineCount() - 1);
            const bool inHint = lines.cutAt >= _name.size();
            p.setFont(inHint ? _hintFont() : _nameFont());
            p.setPen(qcolor(inHint ? tok().textMute : tok().text));
            p.drawText(QPointF(last.naturalTextWidth(), last.y() + last.ascent()), QStringLiteral("…"));
        }
    }

private:
    struct Lines {
        double height = 0;
        int cutAt = -1; // where the shown text ends when it is cut
    };

    // The title is repainted with every canvas frame under it: its lines are kept for the width
    // they were laid out at.
    Lines _laidOut(double width) const
    {
        if (width != _laidWidth) {
            _laid = _layOut(_layout, width);
            _laidWidth = width;
        }
        return _laid;
    }

    static QFont _nameFont() { return uiFont(17, 700); }
    static QFont _hintFont() { return uiFont(12, 400); }

    Lines _layOut(QTextLayout& layout, double width) const
    {
        const QString text = _hint.isEmpty() ? _name : _name + QStringLiteral("  ") + _hint;
        layout.setText(text);
        layout.setFont(_nameFont());
        QTextCharFormat name;
        name.setFont(_nameFont());
        name.setForeground(qcolor(tok().text));
        QTextCharFormat hint;
        hint.setFont(_hintFont());
        hint.setForeground(qcolor(tok().textMute));
        const auto nameLength = static_cast<int>(_name.size());
        layout.setFormats(
            { { 0, nameLength, name }, { nameLength, static_cast<int>(text.size()) - nameLength, hint } });
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);

        const auto run = [&](double secondWidth) {
            layout.clearLayout();
            layout.beginLayout();
            double y = 0;
            int end = 0;
            for (int i = 0; i < 2; ++i) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(std::max(1.0, i == 0 ? width : secondWidth));
                line.setPosition(QPointF(0, y));
                y += line.height();
                end = line.textStart() + line.textLength();
            }
            layout.endLayout();
            return std::pair { y, end };
        };
        auto [height, end] = run(width);
        if (end >= text.size())
            return { height, -1 };
        const QFontMetricsF metrics(end >= nameLength ? _hintFont() : _nameFont());
        std::tie(height, end) = run(width - metrics.horizontalAdvance(QStringLiteral("…")));
        return { height, end };
    }

    QString _name;
    QString _hint;
    mutable QTextLayout _layout;
    mutable Lines _laid;
    mutable double _laidWidth = -1;
};

// A small square in a colour, its alpha kept.
QString legendTitle(int index, const Action& action)
{
    return QStringLiteral("%1. %2 %3").arg(index + 1).arg(action.id, action.name);
}

QString legendDetail(const UnitSettings& units, double cycleMs, const Action& action)
{
    const double end = std::min(action.startAngle + action.durationAngle, 360.0);
    return QStringLiteral("L%1 · %2°–%3° · %4")
        .arg(action.layer + 1)
        .arg(formatFixed(action.startAngle, 0), formatFixed(end, 0),
            tfmt(units, action.durationAngle / 360 * cycleMs));
}

// What the legend and the miniatures show of a document: its actions, in its units and cycle.
// Versions of a document that left the actions alone share them, so comparing is quick; a zoom
// step or a selection changes none of it.
struct ActionsShown {
    ActionList actions;
    UnitSettings units;
    double cycleMs = 0;

    bool operator==(const ActionsShown&) const = default;
    static ActionsShown of(const Project& project)
    {
        return { project.actions, project.units, project.cycle.durationMs };
    }
};

// "图层 / 相位图例": one row per action in list order.
class CircularLegend : public OverlayCard {
public:
    CircularLegend()
    {
        setObjectName(QStringLiteral("circularLegend"));
        QVBoxLayout* rows = column(this, 7);
        rows->addWidget(makeLabel(QStringLiteral("图层 / 相位图例"), 12.5, 600));
        _rows = new LegendRows;
        rows->addWidget(_rows);
    }

    void setProject(const Project& project)
    {
        ActionsShown shown = ActionsShown::of(project);
        if (shown == _shown)
            return;
        _shown = std::move(shown);
        // The rows' texts are formatted as they come into view.
        _rows->setRows(_shown.actions.size(), [shown = _shown](qsizetype i) {
            const Action& a = shown.actions[i];
            return LegendRows::Row { a.color, legendTitle(int(i), a),
                legendDetail(shown.units, shown.cycleMs, a) };
        });
    }

private:
    LegendRows* _rows;
    ActionsShown _shown;
};

QString selectedSummary(const Project& project, const Action& action)
{
    QString text = QStringLiteral("Δ = %1 · 层 L%2")
                       .arg(tfmt(project.units, action.durationAngle / 360 * project.cycle.durationMs))
                       .arg(action.layer + 1);
    if (project.slotsOf(action.layer) >= 2)
        text += QStringLiteral(" · 槽 %1").arg(effectiveSlot(project, action) + 1);
    return text + QStringLiteral(" · ") + action.stationId;
}

// The card of the first selected action, bordered in the accent colour.
class SelectedCard : public OverlayCard {
public:
    SelectedCard()
        : OverlayCard(tok().accent)
    {
        setObjectName(QStringLiteral("selectedCard"));
        QVBoxLayout* layout = column(this, 0);
        _empty = makeLabel(QStringLiteral("未选中动作\n点击画布或左侧列表选择"), 12, 400, "muted");
        _empty->setObjectName(QStringLiteral("selectedEmpty"));
        layout->addWidget(_empty);
        _content = new QWidget;
        QVBoxLayout* content = column(_content, 5, {});
        content->addWidget(colouredLabel(QStringLiteral("选中动作"), 11.5, 600, tok().accent));
        _title = makeElidedLabel(QString(), 13, 600);
        _title->setObjectName(QStringLiteral("selectedTitle"));
        content->addWidget(_title);
        _start = _addValueRow(content, QStringLiteral("起始相位"), QStringLiteral("selectedStart"));
        _end = _addValueRow(content, QStringLiteral("结束相位"), QStringLiteral("selectedEnd"));
        _duration = _addValueRow(content, QStringLiteral("持续相位"), QStringLiteral("selectedDuration"));
        _summary = tinted(makeElidedLabel(QString(), 11.5, 500), tok().accent);
        _summary->setObjectName(QStringLiteral("selectedSummary"));
        content->addWidget(_summary);
        layout->addWidget(_content);
    }

    void setProject(const Project& project)
    {
        const std::optional<QString> id = project.viewState.selectedId();
        const Action* action = id ? project.actionById(*id) : nullptr;
        _empty->setVisible(!action);
        _content->setVisible(action);
        if (!action)
            return;
        const UnitSettings& units = project.units;
        showText(_title, action->id + QStringLiteral("  ") + action->name);
        showText(_start, pfmt(units, action->startAngle));
        showText(_end, pfmt(units, action->startAngle + action->durationAngle));
        showText(_duration, pfmt(units, action->durationAngle));
        showText(_summary, selectedSummary(project, *action));
    }

private:
    static ElidedLabel* _addValueRow(QVBoxLayout* content, const QString& label, const QString& name)
    {
        QHBoxLayout* line = row(10);
        line->addWidget(makeLabel(label, 11.5, 400, "muted"));
        ElidedLabel* value = makeElidedLabel(QString(), 11.5, 500);
        value->setObjectName(name);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(value, 1);
        content->addLayout(line);
        return value;
    }

    QLabel* _empty;
    QWidget* _content;
    ElidedLabel* _title;
    ElidedLabel* _start;
    ElidedLabel* _end;
    ElidedLabel* _duration;
    ElidedLabel* _summary;
};

class SampleLineView : public QWidget {
public:
    explicit SampleLineView(SampleLine line)
        : _line(std::move(line))
    {
        setFixedSize(48, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintSampleLine(p, QSizeF(size()), _line);
    }

private:
    SampleLine _line;
};

// "执行顺序 / 依赖类型": the line styles of the dependency types.
class DepTypeLegend : public OverlayCard {
public:
    DepTypeLegend()
    {
        setObjectName(QStringLiteral("depTypeLegend"));
        QVBoxLayout* layout = column(this, 7);
        layout->addWidget(makeLabel(QStringLiteral("执行顺序 / 依赖类型"), 12.5, 600));
        const QColor fs = qcolor(tok().depFs);
        const QColor ss = qcolor(tok().depOther);
        const std::pair<SampleLine, QString> samples[] = {
            { { fs, false, true, false }, QStringLiteral("FS 严格顺序（完成后启动）") },
            { { ss, true, true, false }, QStringLiteral("SS 并行重叠（可提前启动）") },
            { { fs, false, false, true }, QStringLiteral("关键路径（线条加粗光晕）") },
        };
        for (const auto& [sample, label] : samples) {
            QHBoxLayout* line = row(10);
            line->addWidget(new SampleLineView(sample));
            line->addWidget(makeLabel(label, 11.5, 400, "sub"), 1);
            layout->addLayout(line);
        }
    }
};

// A box that runs an action on click, painted as a card or filled with a colour.
class OverlayButton : public ClickableFrame {
public:
    OverlayButton(std::optional<Argb> fill, std::function<void()> onClick)
        : _fill(fill)
    {
        setOnClick(std::move(onClick));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (_fill)
            paintCardBox(this, event->rect(), *_fill, *_fill);
        else
            paintCardBox(this, event->rect(), tok().border);
    }

private:
    std::optional<Argb> _fill;
};

QWidget* statsButton(AppController& controller, QWidget* context)
{
    auto* button = new OverlayButton(
        std::nullopt, [&controller, context] { openCycleStatsDialog(context, controller); });
    button->setObjectName(QStringLiteral("statsButton"));
    auto* h = new QHBoxLayout(button);
    h->setContentsMargins(12, 8, 14, 8);
    h->setSpacing(8);
    h->addWidget(iconLabel(QStringLiteral("insights"), tok().accent, 18));
    h->addWidget(makeLabel(QStringLiteral("节拍统计"), 12.5, 600));
    button->setFixedSize(button->sizeHint());
    return button;
}

// The seven edit tools. The ones that act on the selected action do nothing without one.
QWidget* editTools(AppController& controller, QWidget* context, bool vertical)
{
    const auto selected = [&controller]() -> std::optional<Action> {
        const Project& p = controller.project();
        const std::optional<QString> id = p.viewState.selectedId();
        const Action* action = id ? p.actionById(*id) : nullptr;
        return action ? std::optional<Action>(*action) : std::nullopt;
    };
    SequenceCommands& seq = controller.sequence();
    struct Tool {
        QString label;
        QString icon;
        std::optional<Argb> fill;
        std::function<void()> run;
    };
    const Tool tools[] = {
        { QStringLiteral("添加"), QStringLiteral("add"), tok().ok, [&seq] { seq.addAction(0); } },
        { QStringLiteral("编辑"), QStringLiteral("edit"), tok().accent,
            [&controller, context, selected] {
                if (const auto action = selected())
                    openActionEditor(context, controller, *action);
            } },
        { QStringLiteral("复制"), QStringLiteral("content_copy"), std::nullopt,
            [&seq] { seq.duplicateSelected(); } },
        { QStringLiteral("删除"), QStringLiteral("delete_outline"), std::nullopt,
            [&seq, selected] {
                if (const auto action = selected())
                    seq.deleteAction(action->id);
            } },
        { QStringLiteral("层+"), QStringLiteral("arrow_upward"), std::nullopt,
            [&seq, selected] {
                if (const auto action = selected())
                    seq.changeLayer(action->id, 1);
            } },
        { QStringLiteral("层−"), QStringLiteral("arrow_downward"), std::nullopt,
            [&seq, selected] {
                if (const auto action = selected())
                    seq.changeLayer(action->id, -1);
            } },
        { QStringLiteral("对齐"), QStringLiteral("format_align_left"), std::nullopt,
            [&seq] { seq.alignPhase(); } },
    };

    auto* bar = new QWidget;
    bar->setObjectName(vertical ? QStringLiteral("sideEditTools") : QStringLiteral("editTools"));
    auto* layout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const Tool& tool : tools) {
        auto* tile = new OverlayButton(tool.fill, tool.run);
        tile->setAccessibleName(tool.label);
        tile->setToolTip(tool.label);
        tile->setFixedSize(46, 46);
        const Argb ink = tool.fill ? tok().onAccent : tok().textSub;
        QVBoxLayout* v = column(tile, 1, { 0, 5, 0, 5 });
        v->addWidget(iconLabel(tool.icon, ink, 18), 0, Qt::AlignHCenter);
        v->addWidget(colouredLabel(tool.label, 10.5, tool.fill ? 600 : 500, ink), 0, Qt::AlignHCenter);
        layout->addWidget(tile);
    }
    bar->setFixedSize(bar->sizeHint());
    // The gaps between the tiles belong to the canvas below.
    layout->activate();
    QRegion tiles;
    for (auto* tile : bar->findChildren<OverlayButton*>(Qt::FindDirectChildrenOnly))
        tiles += tile->geometry();
    bar->setMask(tiles);
    return bar;
}

class MiniPreview : public QWidget {
public:
    MiniPreview(AppController& controller, ViewMode mode)
        : _controller(controller)
        , _mode(mode)
    {
        setObjectName(QStringLiteral("miniature"));
        setFixedHeight(mode == ViewMode::bar ? 84 : 112);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Starts drawing the miniature of the present document on another thread, so that it is
    // ready by the time the card is painted, after the canvas.
    void prepare()
    {
        const Inputs in = _inputs();
        if (in == _kept || (_ahead.isValid() && in == _aheadFor))
            return;
        _aheadFor = in;
        _ahead = QtConcurrent::run(
            [mode = _mode, project = _controller.project(), in] { return draw(mode, project, in); });
    }

protected:
    // A document of a thousand actions takes milliseconds to draw in miniature, and the card is
    // repainted on every change of the document or the view (a zoom step, a selection): the
    // picture is kept while what it shows stays the same.
    void paintEvent(QPaintEvent*) override
    {
        const Inputs in = _inputs();
        if (!(in == _kept)) {
            const bool ahead = _ahead.isValid() && in == _aheadFor;
            _picture = ahead ? _ahead.result() : draw(_mode, _controller.project(), in);
            _ahead = {};
            _kept = in;
        }
        QPainter p(this);
        p.drawImage(QPointF(0, 0), _picture);
    }

private:
    // What the miniature is drawn from.
    struct Inputs {
        ActionsShown shown;
        Tokens tokens {};
        QSize size;
        qreal ratio = 0;
        bool operator==(const Inputs&) const = default;
    };

    Inputs _inputs() const
    {
        return { ActionsShown::of(_controller.project()), tok(), size(), devicePixelRatioF() };
    }

    static QImage draw(ViewMode mode, const Project& project, const Inputs& in)
    {
        QImage picture((QSizeF(in.size) * in.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(in.ratio);
        picture.fill(Qt::transparent);
        QPainter on(&picture);
        if (mode == ViewMode::bar)
            paintMiniBar(on, QSizeF(in.size), project, in.tokens);
        else
            paintMiniCircular(on, QSizeF(in.size), project, in.tokens);
        return picture;
    }

    AppController& _controller;
    ViewMode _mode;
    QImage _picture;
    Inputs _kept;
    QFuture<QImage> _ahead;
    Inputs _aheadFor;
};

// A card showing the other timing view in miniature; a click switches to that view.
QWidget* previewCard(AppController& controller, ViewMode mode, MiniPreview*& miniature)
{
    const bool bar = mode == ViewMode::bar;
    auto* card
        = new OverlayButton(std::nullopt, [&controller, mode] { controller.sequence().setViewMode(mode); });
    card->setObjectName(bar ? QStringLiteral("barPreviewCard") : QStringLiteral("circularPreviewCard"));
    card->setFixedWidth(150);
    QVBoxLayout* layout = column(card, 6, { 8, 8, 8, 8 });
    QHBoxLayout* header = row(5);
    header->addWidget(
        iconLabel(bar ? QStringLiteral("bar_chart") : QStringLiteral("donut_large"), tok().accent, 15));
    header->addWidget(makeLabel(bar ? QStringLiteral("条形预览") : QStringLiteral("圆周预览"), 11.5, 600), 1);
    header->addWidget(iconLabel(QStringLiteral("chevron_right"), tok().textMute, 15));
    layout->addLayout(header);
    miniature = new MiniPreview(controller, mode);
    layout->addWidget(miniature);
    card->setFixedHeight(card->sizeHint().height());
    return card;
}

} // namespace

struct CanvasOverlays::Parts {
    OverlayTitle* title;
    QScrollArea* legendColumn;
    QWidget* legendContent;
    CircularLegend* legend;
    SelectedCard* selected;
    QWidget* stats;
    QWidget* tools;
    QWidget* barPreview;
    QWidget* circularPreview;
    MiniPreview* barMiniature;
    MiniPreview* circularMiniature;
    QWidget* sideTools;
};

CanvasOverlays::CanvasOverlays(AppController& controller, QWidget* workspace, int leftInset, int rightInset)
    : QObject(workspace)
    , _controller(controller)
    , _workspace(workspace)
    , _left(leftInset)
    , _right(rightInset)
    , _parts(std::make_unique<Parts>())
{
    // Created in stacking order, the title lowest.
    Parts& p = *_parts;
    p.title = new OverlayTitle;
    p.legendColumn = new QScrollArea;
    p.legendColumn->setObjectName(QStringLiteral("legendColumn"));
    p.legendColumn->setFrameShape(QFrame::NoFrame);
    p.legendColumn->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p.legendColumn->setVerticalScrollBar(new TallScrollBar);
    p.legendColumn->setWidgetResizable(true);
    p.legendColumn->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    p.legendColumn->viewport()->setAutoFillBackground(false);
    p.legendContent = new QWidget;
    QVBoxLayout* cards = column(p.legendContent, 10, {});
    p.legend = new CircularLegend;
    p.selected = new SelectedCard;
    cards->addWidget(p.legend);
    cards->addWidget(p.selected);
    cards->addWidget(new DepTypeLegend);
    cards->addStretch();
    p.legendColumn->setWidget(p.legendContent);
    // setWidget turns the background on; the canvas shows between the cards.
    p.legendContent->setAutoFillBackground(false);
    p.stats = statsButton(controller, workspace);
    p.tools = editTools(controller, workspace, false);
    p.circularPreview = previewCard(controller, ViewMode::circular, p.circularMiniature);
    p.barPreview = previewCard(controller, ViewMode::bar, p.barMiniature);
    p.sideTools = editTools(controller, workspace, true);
    for (QWidget* w : { static_cast<QWidget*>(p.title), static_cast<QWidget*>(p.legendColumn), p.stats,
             p.tools, p.circularPreview, p.barPreview, p.sideTools }) {
        w->setParent(workspace);
        w->hide();
    }

    workspace->installEventFilter(this);
    auto* bridge = new ControllerBridge(controller, this);
    connect(bridge, &ControllerBridge::changed, this, &CanvasOverlays::refresh);
    refresh();
}

CanvasOverlays::~CanvasOverlays() = default;

bool CanvasOverlays::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _workspace && event->type() == QEvent::Resize)
        refresh();
    return QObject::eventFilter(watched, event);
}

void CanvasOverlays::refresh()
{
    const AppController::ProjectPtr& project = _controller.projectPtr();
    const QSize size = _workspace->size();
    if (project == _shown && size == _shownSize)
        return;
    _shown = project;
    _shownSize = size;

    Parts& p = *_parts;
    const int w = size.width();
    const int h = size.height();
    const ViewMode mode = project->viewState.mode;
    const bool bar = mode == ViewMode::bar;
    const bool circular = mode == ViewMode::circular;
    const int left = _left + margin;
    const int right = w - _right - margin;

    // The export pages carry the same head.
    p.title->setTexts(exportTitle(mode), exportSubtitle(mode));
    const int titleWidth = std::max(0, right - left);
    p.title->setGeometry(left, 12, titleWidth, p.title->heightForWidth(titleWidth));
    p.title->show();

    const bool legend = circular && w >= 1180 && h >= 760;
    p.legendColumn->setVisible(legend);
    if (legend) {
        p.legend->setProject(*project);
        p.selected->setProject(*project);
        // Layouts pass size changes up only through posted events, which a hidden column does
        // not get: refresh the cached sizes before measuring.
        for (QWidget* w : p.legendContent->findChildren<QWidget*>())
            w->updateGeometry();
        const int available = std::max(0, h - belowToolbar - 12);
        p.legendColumn->setGeometry(
            left, belowToolbar, legendWidth, std::min(available, p.legendContent->sizeHint().height()));
    }

    const bool tools = bar && w >= 700;
    const bool stats = tools && w >= 820 && h >= 700;
    p.tools->setVisible(tools);
    p.stats->setVisible(stats);
    p.tools->move(left, h - 12 - p.tools->height());
    p.stats->move(left, p.tools->y() - 8 - p.stats->height());

    const bool preview = (bar || circular) && w >= 720 && h >= 560;
    p.circularPreview->setVisible(preview && bar);
    p.barPreview->setVisible(preview && circular);
    for (const auto& [card, miniature] :
        { std::pair(p.circularPreview, p.circularMiniature), std::pair(p.barPreview, p.barMiniature) }) {
        card->move(right - card->width(), h - 12 - card->height());
        card->update();
        if (!card->isHidden())
            miniature->prepare();
    }

    p.sideTools->setVisible(circular);
    p.sideTools->move(right - p.sideTools->width(), belowToolbar);
}

} // namespace kvq
