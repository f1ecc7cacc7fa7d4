#pragma once

// Applies the program-wide look by style number. Style 3 is the program's own: Qt's Fusion
// style with a calm light palette and a green accent.
void ApplyVisualStyle(int number);
