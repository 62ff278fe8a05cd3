#pragma once
// Elementary functions that give the same bits on every build of the game.
//
// The C libraries of the desktop and the browser builds round sin, cos, tan, atan2 and their kin
// differently in the last place, and a fight that reads them drifts apart within seconds. These
// are written with only +, -, *, / and sqrt, which IEEE 754 rounds the same everywhere, so a seed
// and a replay give one result on both. They are accurate to a few units in the last place of a
// double; the float forms work in double and round once, so they are almost always the correctly
// rounded float (more often than the C library's own float functions). Edge cases (NaN, infinities,
// signed zeros, poles) follow the C library's rules.
//
// Whatever feeds the simulation uses these (Mathf's functions do); drawing-only code may keep
// <cmath>.

namespace engine::portable {

double Sin(double radians);
double Cos(double radians);
double Tan(double radians);
double Asin(double v);  // NaN outside [-1, 1]
double Acos(double v);  // NaN outside [-1, 1]
double Atan(double v);
double Atan2(double y, double x);
double Exp(double v);
double Log(double v);  // natural logarithm
double Log2(double v);
// Whole exponents up to 64 are repeated products, as exact as the products themselves.
double Pow(double base, double exponent);

inline float Sin(float radians) {
    return static_cast<float>(Sin(static_cast<double>(radians)));
}
inline float Cos(float radians) {
    return static_cast<float>(Cos(static_cast<double>(radians)));
}
inline float Tan(float radians) {
    return static_cast<float>(Tan(static_cast<double>(radians)));
}
inline float Asin(float v) {
    return static_cast<float>(Asin(static_cast<double>(v)));
}
inline float Acos(float v) {
    return static_cast<float>(Acos(static_cast<double>(v)));
}
inline float Atan(float v) {
    return static_cast<float>(Atan(static_cast<double>(v)));
}
inline float Atan2(float y, float x) {
    return static_cast<float>(Atan2(static_cast<double>(y), static_cast<double>(x)));
}
inline float Exp(float v) {
    return static_cast<float>(Exp(static_cast<double>(v)));
}
inline float Log(float v) {
    return static_cast<float>(Log(static_cast<double>(v)));
}
inline float Log2(float v) {
    return static_cast<float>(Log2(static_cast<double>(v)));
}
inline float Pow(float base, float exponent) {
    return static_cast<float>(Pow(static_cast<double>(base), static_cast<double>(exponent)));
}

}  // namespace engine::portable
