#pragma once

// What the build embeds from the frontend folder and the icon file: the table of local pages and the
// default window icon. Both are constant data generated at build time (see assets.cmake).

#include "toolkit/assets/asset_table.h"
#include "toolkit/image.h"

namespace talvoro {

// The local pages, keyed "/index.html" and so on, each one Brotli stream.
const tk::assets::AssetTable& asset_table();

// The first image of icons/icon.ico as 32 x 32 R, G, B, A rows: every window without an icon of its
// own shows it.
tk::Image default_window_icon();

} // namespace talvoro
