// Command lines for Windows programs, which receive one string and split it
// into arguments with the C runtime's rules (the same as CommandLineToArgvW).
#pragma once
#include <string>

// Returns `arg` as the runtime reads it back as exactly one argument: as it
// is when it has no blank, tab, line break or quote and is not empty;
// otherwise in quotes, with the backslashes before a quote (and before the
// closing quote) doubled and the quote itself escaped.
std::string winQuoteArg(const std::string &arg);
