/* The backend's format tables: resource, view, sRGB-view and copy formats of every colour
 * code (23 is past the last), depth formats, the way back from DXGI formats and bits per
 * pixel. */
#include "d3d11-fixture.h"

namespace
{

// One colour code with the answer expected from each conversion function. A code whose sRGB view
// would be no different repeats its plain view in linear.
struct colour_row {
	// A plain int, so that the table can also hold a number past the end of the enumeration.
	int code;
	DXGI_FORMAT resource, view, linear, copy;
	// Block-compressed formats count per pixel as well: BC1 stores 4x4 pixels in 64 bits, and 64 /
	// 16 = 4.
	uint32_t bpp;
};

// Fills the four format columns of a row with one format, in the order resource, view, linear,
// copy.
#define SAME(f) DXGI_FORMAT_##f, DXGI_FORMAT_##f, DXGI_FORMAT_##f, DXGI_FORMAT_##f

// Codes 3 to 5 have a typeless resource, which allows both a plain and an sRGB view of the same
// pixels. Codes 19 to 21 are their UNORM partners with a single view, yet they share the typeless
// copy format, and that is what lets the copy export pair them.
const colour_row colour_rows[] = {
    {0, SAME(UNKNOWN), 0},
    {1, SAME(A8_UNORM), 8},
    {2, SAME(R8_UNORM), 8},
    {3, DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
     DXGI_FORMAT_R8G8B8A8_TYPELESS, 32},
    {4, DXGI_FORMAT_B8G8R8X8_TYPELESS, DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM_SRGB,
     DXGI_FORMAT_B8G8R8X8_TYPELESS, 32},
    {5, DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB,
     DXGI_FORMAT_B8G8R8A8_TYPELESS, 32},
    {6, SAME(R10G10B10A2_UNORM), 32},
    {7, SAME(R16G16B16A16_UNORM), 64},
    {8, SAME(R16_UNORM), 16},
    {9, SAME(R16G16B16A16_FLOAT), 64},
    {10, SAME(R32G32B32A32_FLOAT), 128},
    {11, SAME(R16G16_FLOAT), 32},
    {12, SAME(R32G32_FLOAT), 64},
    {13, SAME(R16_FLOAT), 16},
    {14, SAME(R32_FLOAT), 32},
    {15, SAME(BC1_UNORM), 4},
    {16, SAME(BC2_UNORM), 8},
    {17, SAME(BC3_UNORM), 8},
    {18, SAME(R8G8_UNORM), 16},
    {19, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM,
     DXGI_FORMAT_R8G8B8A8_TYPELESS, 32},
    {20, DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM,
     DXGI_FORMAT_B8G8R8X8_TYPELESS, 32},
    {21, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM,
     DXGI_FORMAT_B8G8R8A8_TYPELESS, 32},
    {22, SAME(R16G16_UNORM), 32},
    {23, SAME(UNKNOWN), 0},
};

TEST(D3D11Formats, ColourFormatsMapToResourceViewSrgbViewAndCopyFormats)
{
	for (const colour_row &r : colour_rows) {
		const gs_color_format f = (gs_color_format)r.code;
		SCOPED_TRACE(r.code);
		EXPECT_EQ(ConvertGSTextureFormatResource(f), r.resource);
		EXPECT_EQ(ConvertGSTextureFormatView(f), r.view);
		EXPECT_EQ(ConvertGSTextureFormatViewLinear(f), r.linear);
		EXPECT_EQ(ToCopyFormat(f), r.copy);
		EXPECT_EQ(gs_get_format_bpp(f), r.bpp);
	}
	/* The pairs that copies accept between each other. */
	EXPECT_EQ(ToCopyFormat(GS_RGBA), ToCopyFormat(GS_RGBA_UNORM));
	EXPECT_EQ(ToCopyFormat(GS_BGRX), ToCopyFormat(GS_BGRX_UNORM));
	EXPECT_EQ(ToCopyFormat(GS_BGRA), ToCopyFormat(GS_BGRA_UNORM));
	// Equal pixel size is not enough for a copy: both are 32 bits wide, but their channels are in
	// a different order.
	EXPECT_NE(ToCopyFormat(GS_RGBA), ToCopyFormat(GS_BGRA));
}

TEST(D3D11Formats, DepthFormats)
{
	// The numbers on either side of the known depth codes, 0 and 5, must both give the unknown
	// format.
	const struct {
		int code;
		DXGI_FORMAT format;
	} rows[] = {{0, DXGI_FORMAT_UNKNOWN},
		    {1, DXGI_FORMAT_D16_UNORM},
		    {2, DXGI_FORMAT_D24_UNORM_S8_UINT},
		    {3, DXGI_FORMAT_D32_FLOAT},
		    {4, DXGI_FORMAT_D32_FLOAT_S8X24_UINT},
		    {5, DXGI_FORMAT_UNKNOWN}};
	for (const auto &r : rows)
		EXPECT_EQ(ConvertGSZStencilFormat((gs_zstencil_format)r.code), r.format) << r.code;
}

TEST(D3D11Formats, DxgiFormatsMapBackToColourFormats)
{
	// Where two codes share a family, the way back depends on the exact format: typeless 27 gives
	// 3, while UNORM 28 gives 19. Formats without a colour code, the sRGB ones among them, give 0.
	const struct {
		uint32_t dxgi;
		int colour;
	} rows[] = {{2, 10},  {10, 9},  {11, 7},  {16, 12},
		    {24, 6},  {27, 3},  {28, 19}, {34, 11},
		    {35, 22}, {41, 14}, {49, 18}, {54, 13},
		    {56, 8},  {61, 2},  {65, 1},  {71, 15},
		    {74, 16}, {77, 17}, {87, 21}, {88, 20},
		    {90, 5},  {92, 4},  {0, 0},   {103, 0},
		    {104, 0}, {1, 0},   {29, 0},  {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0}};
	for (const auto &r : rows)
		EXPECT_EQ((int)ConvertDXGITextureFormat((DXGI_FORMAT)r.dxgi), r.colour) << r.dxgi;
}

} // namespace
