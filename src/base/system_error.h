#pragma once

#include <QString>

// What an errno value means, in words for the user; the ones a file or folder operation meets
// most are said plainly, any other by its number.
QString SystemErrorText(int number);
