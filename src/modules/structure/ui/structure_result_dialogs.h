#pragma once

// The dialogs that follow the structure module's searches: the unsolvable trajectory, the
// brute-force search's process, the no-solution notice and the Fourier coefficients. Each shows
// the values it was opened with.

#include "modules/structure/domain/structure_fitting.h"
#include "modules/structure/domain/structure_refine.h"

class QWidget;

namespace kvq {

// The harmonic limit of the Fourier expansion and the step a retry raises it by.
inline constexpr int structureHarmonicLimit = 256;
inline constexpr int structureHarmonicStep = 32;

// "此轨迹无解": true when the user chose "用穷举法求解".
bool showStructureUnsolvableDialog(QWidget* context, double rmsError, double maxError);
// "穷举适配过程": the candidates and the best candidate's evaluations.
void showStructureBruteForceProcess(QWidget* context, const StructureBruteForceOutcome& outcome);
// "穷举后仍无解".
void showStructureNoSolution(QWidget* context, double rmsError);
// "傅里叶级数展开": the harmonic limit to retry with after "提高谐波重试", else nothing.
std::optional<int> showStructureFourierDialog(QWidget* context, const StructureFourierFit& fit);

// The row texts of the process dialog.
QString structureCandidateText(const StructureBruteForceCandidate& candidate);
QString structureStepText(int number, const StructureBruteForceStep& step);

} // namespace kvq
