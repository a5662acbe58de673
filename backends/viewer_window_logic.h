// The main window's sizes at any DPI, without Windows: the 640 x 480 client area of 100 % (96 DPI)
// scaled by the monitor's DPI, and a window of any size centred in a screen area. Pixels.
#pragma once

constexpr int DEFAULT_DPI = 96; // 100 %

struct ClientSize {
    int width, height;
};

// value x dpi / 96 rounded to the nearest pixel (halves away from zero, as MulDiv); a dpi of 0 or
// less, which a failing query gives, counts as 96.
int ScaleForDpi(int value, int dpi);
// A client area of width x height at 100 %, at dpi: 640 x 480 is 1280 x 960 at 192.
ClientSize ScaledClientSize(int width, int height, int dpi);
// Where a window of length pixels starts when centred in the area [areaStart, areaStart +
// areaLength): never before areaStart, so a window bigger than the area keeps its title bar and
// menu on screen.
int CentredStart(int areaStart, int areaLength, int length);
