#pragma once

// A fade length in seconds. The digits it was typed with ride along, so that
// a command shown to the user writes the number as they did ("0.60", "007").
struct FadeLength
{
    double seconds = 5;
    int wholeDigits = -1;    // digits before the point as typed; -1: as the number needs
    int fractionDigits = -1; // digits after it as typed; -1: as few as the number needs
};
