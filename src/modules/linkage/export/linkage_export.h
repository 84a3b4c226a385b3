#pragma once

#include "modules/linkage/domain/linkage_analysis.h"
#include "modules/linkage/export/linkage_gif.h"
#include "theme/tokens.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <optional>

namespace kvq {

// The image exports of a mechanism: the document drawn in full form (no selection, no editing
// marks) on the palette's canvas colour, fitted to the export region (a world rectangle) or, without
// one, to the content; with a region nothing outside its mapped rectangle is drawn.

// The region's corners mapped with the document's zoom and pan, within (0, 0)-(width, height);
// nothing without a region.
std::optional<QRect> linkageRegionClip(
    const LinkageDoc& doc, const std::optional<QRectF>& region, int width, int height);

// One picture of the document as it is fitted, grid and dimensions off, as red, green, blue and
// alpha bytes (QImage::Format_RGBA8888).
QImage renderLinkageRgbaBytes(const LinkageDocPtr& doc, int width, int height,
    const std::optional<QRectF>& region, const Tokens& tokens);

// The document with its view fitted to the 1920 x 1080 picture and the grid off.
LinkageDocPtr fitLinkageForRender(const LinkageDocPtr& doc, const std::optional<QRectF>& region);

// The 1920 x 1080 PNG picture; dimensions as the document shows them. Throws LinkageExportError.
QByteArray renderLinkagePngBytes(
    const LinkageDocPtr& doc, const std::optional<QRectF>& region, const Tokens& tokens);

// An animated GIF with one frame per snapshot, all at one view that keeps the whole motion (or
// the region) in the picture, grid and dimensions off; empty for no snapshots. Throws
// LinkageExportError.
QByteArray encodeLinkageGifFromSnapshots(int fps, int width, int height, const std::optional<QRectF>& region,
    const QList<LinkageSnapshot>& snapshots, const Tokens& tokens);

} // namespace kvq
