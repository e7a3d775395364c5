/*
 * Decodes the icon file with gdk-pixbuf and compares it, channel by channel, with the RGBA bytes
 * in the configuration record, so that changing one without the other fails.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "config/configuration_record.h"

namespace {

// The compiled-in window icon is the same picture as icons-reseller/32x32.png.
TEST(DefaultIcon, SamePixelsAsTheIconFile) {
    auto record = config::build_configuration_record_for_host("plexo.example", {});
    ASSERT_TRUE(record.ok());
    GError* error = nullptr;
    GdkPixbuf* png = gdk_pixbuf_new_from_file(SOURCE_DIR "/icons-reseller/32x32.png", &error);
    ASSERT_NE(png, nullptr) << (error ? error->message : "");
    ASSERT_EQ(gdk_pixbuf_get_width(png), 32);
    ASSERT_EQ(gdk_pixbuf_get_height(png), 32);
    const int channels = gdk_pixbuf_get_n_channels(png), stride = gdk_pixbuf_get_rowstride(png);
    const guchar* pixels = gdk_pixbuf_get_pixels(png);
    const auto& rgba = (*record)->default_icon.rgba;
    // The file's rows may be padded, so they are addressed by rowstride; the record's rows are
    // packed, 32 * 4 bytes each.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 4; ++c) {
                // A picture without alpha has three channels; its fourth counts as 255, fully
                // opaque.
                const int expected = c < channels ? pixels[y * stride + x * channels + c] : 255;
                ASSERT_EQ(rgba[(y * 32 + x) * 4 + c], expected) << x << "," << y << " channel " << c;
            }
    g_object_unref(png);
}

}  // namespace
