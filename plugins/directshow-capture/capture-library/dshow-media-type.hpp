/* Media types of the capture library: copying and freeing a platform media type with its
 * format block, the bitmap header inside a video format block, and MediaType, the owning
 * wrapper every part of the library keeps types in. */
#pragma once

#include "dshow-api.h"

namespace DShow
{

/* Copies every field of source into dest; the format block (when source has one) into a
 * new task-memory block of exactly source's stated size; one more reference on pUnk.
 * S_OK; 1 when either is null; E_OUTOFMEMORY (dest's block empty) when the block cannot
 * be allocated.  dest's previous contents are not freed. */
HRESULT CopyMediaType(AM_MEDIA_TYPE *dest, const AM_MEDIA_TYPE *source);

/* Frees the format block and releases pUnk; the type's other fields stay. */
void FreeMediaType(AM_MEDIA_TYPE &type);

/* FreeMediaType and then the task memory of the type itself (types from IEnumMediaTypes,
 * GetStreamCaps, GetFormat); null is ignored. */
void DeleteMediaType(AM_MEDIA_TYPE *type);

/* The bitmap header of a FORMAT_VideoInfo or FORMAT_VideoInfo2 type whose block is large
 * enough to hold it; null for other types, a missing block or a short block. */
const BITMAPINFOHEADER *GetBitmapInfoHeader(const AM_MEDIA_TYPE &type);
BITMAPINFOHEADER *GetBitmapInfoHeader(AM_MEDIA_TYPE &type);

/* One owned media type: all zero when made, freed when destroyed or overwritten. */
class MediaType
{
      public:
	MediaType();
	MediaType(const AM_MEDIA_TYPE &type);
	MediaType(const MediaType &other);
	~MediaType();

	MediaType &operator=(const AM_MEDIA_TYPE &type);
	MediaType &operator=(const MediaType &other);

	/* Back to all zero. */
	void Clear();

	AM_MEDIA_TYPE *Ptr() { return &type; }
	const AM_MEDIA_TYPE *Ptr() const { return &type; }
	AM_MEDIA_TYPE *operator->() { return &type; }
	const AM_MEDIA_TYPE *operator->() const { return &type; }
	operator AM_MEDIA_TYPE *() { return &type; }
	operator const AM_MEDIA_TYPE *() const { return &type; }
	operator const AM_MEDIA_TYPE &() const { return type; }

      private:
	AM_MEDIA_TYPE type;
};

} // namespace DShow
