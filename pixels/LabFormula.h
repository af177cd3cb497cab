// The constants of Lab (D50) to linear sRGB, shared by the scalar rows and
// the vector rows so that both take the same double steps.
#pragma once

namespace lab {

inline constexpr double kEdge = 6.0 / 29.0;                   // where g(t) turns from its line to t^3
inline constexpr double kLineSlope = 3.0 * (kEdge * kEdge);   // g(t) = kLineSlope (t − kLineOffset) below it
inline constexpr double kLineOffset = 4.0 / 29.0;
inline constexpr double kWhiteX = 0.96422;
inline constexpr double kWhiteZ = 0.82521;
// XYZ (D50) to linear sRGB, Bradford-adapted, by row.
inline constexpr double kMatrix[3][3] = {{3.1338561, -1.6168667, -0.4906146},
                                         {-0.9787684, 1.9161415, 0.0334540},
                                         {0.0719453, -0.2289914, 1.4052427}};

}  // namespace lab
