/*
 * Pure pixel arithmetic, no Windows calls: DPI scaling rounded to nearest, and centring clamped at
 * the area's start.
 */
#include "backends/viewer_window_logic.h"

int ScaleForDpi(int value, int dpi)
{
    const long long scaled = static_cast<long long>(value) * (dpi > 0 ? dpi : DEFAULT_DPI);
    const long long half = DEFAULT_DPI / 2;
    // Example: 640 at 144 DPI is 92160, plus 48, over 96: 960.
    return static_cast<int>(scaled >= 0 ? (scaled + half) / DEFAULT_DPI : (scaled - half) / DEFAULT_DPI);
}

ClientSize ScaledClientSize(int width, int height, int dpi)
{
    return ClientSize{ScaleForDpi(width, dpi), ScaleForDpi(height, dpi)};
}

int CentredStart(int areaStart, int areaLength, int length)
{
    const int centred = areaStart + (areaLength - length) / 2;
    return centred > areaStart ? centred : areaStart;
}
