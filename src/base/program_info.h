#pragma once

// --help and --version, answered alike by every program of the project: the help text, or
// "NAME VERSION" with the project version, on standard output. An argument after "--" is
// never taken for either. Returns true when one was asked for and answered; the program then
// ends with status 0 without starting its work (so no display is needed for them).
bool AnswerHelpOrVersion(int argc, const char* const* argv, const char* name, const char* helpText);
