#pragma once

// The program's own style: Qt's Fusion style with a calm light palette and a green accent.
inline constexpr int kProgramStyle = 3;

// Applies the program-wide look by style number; numbers other than kProgramStyle keep Qt's.
void ApplyVisualStyle(int number);
