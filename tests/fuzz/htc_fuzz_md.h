#pragma once
// The fuzz target's control of its in-memory TCP layer (htc_md_tcp_fuzz.cpp).
#include <cstddef>
#include <string>
#include <vector>

/** The answers the next connections receive, in order, each in pieces of at most `piece` bytes. */
void htc_fuzz_set_answers(std::vector<std::string> answers, size_t piece);
