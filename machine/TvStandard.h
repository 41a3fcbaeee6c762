#pragma once

#include <cstdint>

namespace zx81 {

// The board's 50/60 Hz link: PAL machines make 310-line frames, 60 Hz ones 262.
enum class TvStandard : uint8_t { Pal, Ntsc };

}  // namespace zx81
