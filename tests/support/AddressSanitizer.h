#pragma once

// ZX81_ADDRESS_SANITIZER is defined in a build under the address sanitizer (GCC's macro or
// Clang's feature test): memory figures of such a build are the sanitizer's, not ours.

#if defined(__SANITIZE_ADDRESS__)
#define ZX81_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZX81_ADDRESS_SANITIZER 1
#endif
#endif
