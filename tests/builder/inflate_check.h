#pragma once
// The known ways in which the fast inflater and zlib disagree, for the tests and the differential fuzzer.
#include <cstddef>
#include <cstdint>

// The reason zlib rejects a raw deflate stream, when it is one that the fast inflater accepts by design;
// null for any other stream (valid, or rejected for another reason).
const char* knownInflateDifference(const uint8_t* stream, size_t size);
