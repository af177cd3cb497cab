/*
 * Fits a smooth curve through a limited number of points once, in the constructor, and evaluates
 * it in At. At reads the second derivatives the constructor solved for. The inputs have to be
 * strictly increasing, since the gaps between them are divisors.
 */
#include "render/adjustments/CurveSpline.h"

#include <algorithm>

// The tridiagonal system of a natural spline (zero second derivative at both
// ends), solved by elimination forward and substitution back.
CurveSpline::CurveSpline(const Curve& curve) : count_(std::min<int>(curve.pointCount, kMostCurvePoints)) {
    for (int i = 0; i < count_; ++i) {
        x_[i] = curve.points[i].input;
        y_[i] = curve.points[i].output;
    }
    // With two points second_ stays 0, so At reduces to linear interpolation.
    if (count_ < 3) return;
    double upper[kMostCurvePoints]{};
    for (int i = 1; i < count_ - 1; ++i) {
        const double left = x_[i] - x_[i - 1];
        const double right = x_[i + 1] - x_[i];
        const double slopes = (y_[i + 1] - y_[i]) / right - (y_[i] - y_[i - 1]) / left;
        const double pivot = 2.0 * (left + right) - left * upper[i - 1];
        upper[i] = right / pivot;
        second_[i] = (6.0 * slopes - left * second_[i - 1]) / pivot;
    }
    for (int i = count_ - 2; i >= 1; --i) second_[i] -= upper[i] * second_[i + 1];
}

double CurveSpline::At(double input) const {
    if (count_ == 0) return input;
    if (input <= x_[0]) return y_[0];
    if (input >= x_[count_ - 1]) return y_[count_ - 1];
    // The returns above keep k within 0..count_ - 2, so k + 1 is a valid point.
    const int k = static_cast<int>(std::upper_bound(x_, x_ + count_, input) - x_) - 1;
    const double h = x_[k + 1] - x_[k];
    const double a = (x_[k + 1] - input) / h;
    const double b = (input - x_[k]) / h;
    const double y = a * y_[k] + b * y_[k + 1] +
                     ((a * a * a - a) * second_[k] + (b * b * b - b) * second_[k + 1]) * h * h / 6.0;
    return std::clamp(y, 0.0, 255.0);
}
