// Steps of the label pass that its tests look at on their own.
#pragma once

#include "lakechart/cl_labels.h"

// The text of a depth value in the display unit; its length.
int DepthLabelText(int value, char* out, int size);
// Pixel of the target image (y counted down from the top) of a world point.
CL_POINT LabelWorldToImage(const LabelContext* ctx, int x, int y);
// The world box a name of `length` characters at `size` covers around (x, y).
MNMXCORL NameBox(int x, int y, int length, int size, double metersPerPixel);
