#pragma once
// A 128-bit integer for exact products of 64-bit time values and rates.

namespace kelvara::render_engine {

__extension__ typedef __int128 Int128;

}  // namespace kelvara::render_engine
