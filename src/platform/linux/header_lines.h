// Request header text as callers hand it over: split into lines and checked line by line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "winhttp_api.h"

struct HeaderLine {
    std::string name;   // a token, as given
    std::string value;  // UTF-8, without leading and trailing spaces and tabs
};

// Splits length units of text (a mix of CR and LF ends a line; empty lines are skipped) and
// checks that each line is "Name: value": a non-empty token name, a colon, and a value
// without control characters other than tab. Appends the lines to out and returns 0, or
// returns ERROR_WINHTTP_INVALID_HEADER and appends nothing when any line is malformed.
DWORD ParseHeaderLines(const wchar_t* text, std::size_t length, std::vector<HeaderLine>& out);

// True when the name is a token (letters, digits and !#$%&'*+-.^_`|~).
bool IsToken(const std::string& name);
