#pragma once
// 128-bit intermediates for exact rational time arithmetic (GCC/Clang extension).
namespace kelvara::platform::detail {
__extension__ typedef __int128 Int128;
}
