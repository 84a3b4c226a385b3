#include "modules/architecture/architecture_commands.h"

#include "state/app_controller.h"

namespace kvq {

ArchitectureCommands::ArchitectureCommands(AppController& controller)
    : _c(controller)
{
}

Argb archTranslucentFill(Argb color, ArchShapeType type)
{
    return type == ArchShapeType::text ? 0 : (color & 0x00ffffffu) | 0x26000000u;
}

QString archShapeTypeLabel(ArchShapeType)
{
    return {};
}

QString archAlignLabel(ArchAlign)
{
    return {};
}

const ArchDocPtr& ArchitectureCommands::archDoc() const
{
    return _c.project().arch;
}

std::optional<QString> ArchitectureCommands::archSelId() const
{
    return std::nullopt;
}

std::optional<QString> ArchitectureCommands::linkageSourceShapeId() const
{
    return std::nullopt;
}

std::optional<QString> ArchitectureCommands::archFilePath() const
{
    return std::nullopt;
}

QPointF ArchitectureCommands::archCanvasCentre(QPointF /*fallback*/) const
{
    return {};
}

void ArchitectureCommands::newArchProject() { }

void ArchitectureCommands::loadArchDoc(ArchDocPtr /*doc*/, std::optional<QString> /*path*/) { }

void ArchitectureCommands::saveArchAs(const QString& /*path*/) { }

void ArchitectureCommands::_changeArch(ArchDocPtr /*doc*/, std::optional<QString> /*status*/, bool /*undo*/)
{
}

void ArchitectureCommands::_requestArchFit() { }

void ArchitectureCommands::selectArch(std::optional<QString> /*id*/, bool /*toggle*/) { }

void ArchitectureCommands::selectArchIds(const QStringList& /*ids*/) { }

void ArchitectureCommands::selectAllArch() { }

void ArchitectureCommands::removeArchSelection() { }

void ArchitectureCommands::archClear() { }

void ArchitectureCommands::addArchShape(ArchShape /*shape*/) { }

void ArchitectureCommands::updateArchShape(const ArchShape& /*shape*/, const QString& /*status*/) { }

void ArchitectureCommands::updateArchConnector(const ArchConnector& /*connector*/, const QString& /*status*/)
{
}

void ArchitectureCommands::insertArchLibraryShape(ArchShapeType /*type*/) { }

void ArchitectureCommands::setArchColor(Argb /*color*/) { }

void ArchitectureCommands::alignArchSelection(ArchAlign /*align*/) { }

void ArchitectureCommands::moveArchZ(const ArchShape& /*shape*/, int /*delta*/) { }

void ArchitectureCommands::addArchLayer() { }

void ArchitectureCommands::removeArchLayer(const QString& /*id*/) { }

void ArchitectureCommands::updateArchLayer(const ArchLayer& /*layer*/, const QString& /*status*/) { }

void ArchitectureCommands::setArchActiveLayer(const QString& /*id*/) { }

void ArchitectureCommands::toggleArchLayerLocked(const QString& /*id*/) { }

void ArchitectureCommands::toggleArchLayerVisible(const QString& /*id*/) { }

void ArchitectureCommands::setArchTool(ArchTool /*tool*/) { }

void ArchitectureCommands::setArchGrid(std::optional<bool> /*snap*/, std::optional<double> /*size*/) { }

void ArchitectureCommands::setArchRulers(bool /*on*/) { }

void ArchitectureCommands::setArchOrtho(bool /*on*/) { }

void ArchitectureCommands::setArchPolar(bool /*on*/) { }

void ArchitectureCommands::setArchPolarDeg(double /*degrees*/) { }

void ArchitectureCommands::setArchAutoRecognize(bool /*on*/) { }

void ArchitectureCommands::setArchViewport(QSizeF /*size*/) { }

void ArchitectureCommands::afterArchLayout() { }

void ArchitectureCommands::_archFitPageDirect() { }

void ArchitectureCommands::archFit() { }

void ArchitectureCommands::archZoomAt(QPointF /*focus*/, double /*factor*/) { }

void ArchitectureCommands::archZoomBy(double /*factor*/) { }

void ArchitectureCommands::archSetView(double /*panX*/, double /*panY*/, std::optional<double> /*zoom*/) { }

void ArchitectureCommands::_archSetViewDirect(
    std::optional<double> /*zoom*/, double /*panX*/, double /*panY*/)
{
}

void ArchitectureCommands::archRecognizeInk() { }

void ArchitectureCommands::commitArchConversion(
    ArchShape /*shape*/, const QSet<QString>& /*removeIds*/, bool /*undo*/)
{
}

void ArchitectureCommands::addArchStroke(ArchStroke /*stroke*/) { }

void ArchitectureCommands::moveArchShapes(const QHash<QString, QPointF>& /*deltas*/) { }

void ArchitectureCommands::addArchConnector(ArchConnector /*connector*/, const QString& /*status*/) { }

void ArchitectureCommands::beginArchErase() { }

int ArchitectureCommands::eraseArchIds(const QStringList& /*ids*/)
{
    return 0;
}

void ArchitectureCommands::openLinkageFromShape(const QString& /*id*/) { }

void ArchitectureCommands::insertLinkageIntoArchitecture() { }

void ArchitectureCommands::updateArchMechanismShape(const QString& /*id*/) { }

} // namespace kvq
