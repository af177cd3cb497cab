// The natural cubic spline through a curve's points (inputs increasing, on
// 0..255), as Curves draws it: constant beyond the end points, clamped to
// 0..255; two points give the straight line. Fixed storage, no allocation.
#pragma once

#include "document/Adjustments.h"

class CurveSpline {
public:
    explicit CurveSpline(const Curve& curve);
    // The output (0..255) at an input on 0..255.
    double At(double input) const;

private:
    int count_ = 0;
    double x_[kMostCurvePoints]{};
    double y_[kMostCurvePoints]{};
    double second_[kMostCurvePoints]{};  // second derivatives at the points
};
