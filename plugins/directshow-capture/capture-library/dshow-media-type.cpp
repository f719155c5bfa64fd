/* Copying, freeing and owning media types, and the bitmap header of video types. */
#include "dshow-media-type.hpp"

#include <cstring>

namespace DShow
{

// Manages the two things an AM_MEDIA_TYPE owns, its format block and its pUnk reference.
// CopyMediaType duplicates both and FreeMediaType gives both up; MediaType builds its
// constructors, assignments and destructor on that pair. DeleteMediaType also frees the structure
// itself, for types allocated by COM.
HRESULT CopyMediaType(AM_MEDIA_TYPE *dest, const AM_MEDIA_TYPE *source)
{
	if (!dest || !source)
		return S_FALSE;
	HRESULT hr = S_OK;
	*dest = *source;
	if (source->cbFormat && source->pbFormat) {
		dest->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(source->cbFormat));
		if (dest->pbFormat) {
			memcpy(dest->pbFormat, source->pbFormat, source->cbFormat);
		} else {
			// Keeps the length in step with the null block, so dest can still be freed normally.
			dest->cbFormat = 0;
			hr = E_OUTOFMEMORY;
		}
	}
	/* dest holds pUnk from here on, also after a failed block copy. */
	if (dest->pUnk)
		dest->pUnk->AddRef();
	return hr;
}

// Clears what it frees, so a second call does nothing. The other fields keep their values.
void FreeMediaType(AM_MEDIA_TYPE &type)
{
	if (type.cbFormat) {
		CoTaskMemFree(type.pbFormat);
		type.cbFormat = 0;
		type.pbFormat = nullptr;
	}
	if (type.pUnk) {
		type.pUnk->Release();
		type.pUnk = nullptr;
	}
}

// The structure must come from the COM task allocator; a MediaType member must not be passed here.
void DeleteMediaType(AM_MEDIA_TYPE *type)
{
	if (!type)
		return;
	FreeMediaType(*type);
	CoTaskMemFree(type);
}

const BITMAPINFOHEADER *GetBitmapInfoHeader(const AM_MEDIA_TYPE &type)
{
	if (!type.pbFormat)
		return nullptr;
	// The length must cover the whole header: VIDEOINFOHEADER takes 88 bytes, so an 80-byte block
	// gives null.
	if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER))
		return &reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat)->bmiHeader;
	if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
		return &reinterpret_cast<const VIDEOINFOHEADER2 *>(type.pbFormat)->bmiHeader;
	return nullptr;
}

BITMAPINFOHEADER *GetBitmapInfoHeader(AM_MEDIA_TYPE &type)
{
	return const_cast<BITMAPINFOHEADER *>(
	    GetBitmapInfoHeader(static_cast<const AM_MEDIA_TYPE &>(type)));
}

MediaType::MediaType()
{
	memset(&type, 0, sizeof(type));
}

MediaType::MediaType(const AM_MEDIA_TYPE &source) : MediaType()
{
	// The result is dropped: when memory runs out, the object holds the type without its format
	// block.
	CopyMediaType(&type, &source);
}

MediaType::MediaType(const MediaType &other) : MediaType(other.type) {}

MediaType::~MediaType()
{
	FreeMediaType(type);
}

MediaType &MediaType::operator=(const AM_MEDIA_TYPE &source)
{
	// Assigning an object to itself would otherwise free the block before copying it.
	if (&source != &type) {
		FreeMediaType(type);
		CopyMediaType(&type, &source);
	}
	return *this;
}

MediaType &MediaType::operator=(const MediaType &other)
{
	return *this = other.type;
}

void MediaType::Clear()
{
	FreeMediaType(type);
	// Also resets the GUIDs and flags that FreeMediaType leaves alone.
	memset(&type, 0, sizeof(type));
}

} // namespace DShow
