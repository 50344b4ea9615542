#include "toolkit/win32/window_icon.h"

#include <cstring>

namespace tk::win32 {

WindowIcon::WindowIcon(const Image& image)
{
    if (image.width == 0 || image.height == 0 || image.width > 256 || image.height > 256
        || image.rgba.size() < size_t(image.width) * image.height * 4)
        return;

    // A 32-bit top-down DIB holds colour and alpha (B, G, R, A, not premultiplied); the mask is unused
    // when the colour bitmap has alpha but must exist.
    BITMAPV5HEADER header {};
    header.bV5Size = sizeof(header);
    header.bV5Width = LONG(image.width);
    header.bV5Height = -LONG(image.height);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour
        = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    HBITMAP mask = CreateBitmap(int(image.width), int(image.height), 1, 1, nullptr);
    if (colour && mask && bits) {
        auto* out = static_cast<uint8_t*>(bits);
        const uint8_t* in = image.rgba.data();
        for (size_t pixel = 0; pixel < size_t(image.width) * image.height; ++pixel, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
        ICONINFO info {};
        info.fIcon = TRUE;
        info.hbmColor = colour;
        info.hbmMask = mask;
        m_icon = CreateIconIndirect(&info);
    }
    // The icon keeps copies of both bitmaps.
    if (colour)
        DeleteObject(colour);
    if (mask)
        DeleteObject(mask);
}

WindowIcon::~WindowIcon()
{
    if (m_icon)
        DestroyIcon(m_icon);
}

} // namespace tk::win32
