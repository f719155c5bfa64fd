/* Owning wrappers through which the main program holds core objects and buffers: each
 * releases what it holds when it goes.  The reference holders of sources, scenes and scene
 * items copy by taking another reference and are Qt meta types, so they travel through
 * queued slots; ZUBSignal keeps one core-signal connection.  Any thread, one owner at a
 * time. */
#pragma once

#include <util/bmem.h>
#include <util/config-file.h>
#include <util/dstr.h>
#include <util/profiler.h>
#include <util/text-lookup.h>
#include <callback/signal.h>
#include <zub.h>
#include <zub-scene.h>

#include <QMetaType>

#include <cstddef>
#include <utility>

class QDataStream;

/* A block from bmalloc; bfree on reset and destruction. */
class BmemPtr
{
      public:
	BmemPtr() = default;
	explicit BmemPtr(void *ptr) : ptr_(ptr) {}
	BmemPtr(const BmemPtr &) = delete;
	BmemPtr &operator=(const BmemPtr &) = delete;
	~BmemPtr() { bfree(ptr_); }

	/* Frees the held block and holds ptr (null by default). */
	void reset(void *ptr = nullptr)
	{
		bfree(ptr_);
		ptr_ = ptr;
	}
	void *get() const { return ptr_; }
	template <typename T> T *as() const { return static_cast<T *>(ptr_); }

      private:
	void *ptr_ = nullptr;
};

/* A bmalloc'ed array and its count. */
template <typename T> class BmemArray
{
      public:
	BmemArray() = default;
	BmemArray(T *array, size_t count) : array_(array), count_(count) {}
	BmemArray(const BmemArray &) = delete;
	BmemArray &operator=(const BmemArray &) = delete;
	~BmemArray() { clear(); }

	void clear()
	{
		bfree(array_);
		array_ = nullptr;
		count_ = 0;
	}
	T *data() const { return array_; }
	size_t size() const { return count_; }
	T &operator[](size_t i) const { return array_[i]; }

      private:
	T *array_ = nullptr;
	size_t count_ = 0;
};

/* A core dynamic string, freed and zeroed when the wrapper goes. */
struct ScopedDstr : dstr {
	ScopedDstr() { dstr_init(this); }
	ScopedDstr(const ScopedDstr &) = delete;
	ScopedDstr &operator=(const ScopedDstr &) = delete;
	~ScopedDstr() { dstr_free(this); }
};

/* Owns one handle and gives it to Release when it goes (a null handle is skipped);
 * move-only. */
template <typename T, void (*Release)(T *)> class OwnedHandle
{
      public:
	OwnedHandle() = default;
	OwnedHandle(T *adopted) : handle_(adopted) {}
	OwnedHandle(OwnedHandle &&other) noexcept : handle_(other.release()) {}
	OwnedHandle &operator=(OwnedHandle &&other) noexcept
	{
		reset(other.release());
		return *this;
	}
	~OwnedHandle() { reset(); }

	void reset(T *handle = nullptr)
	{
		if (handle_)
			Release(handle_);
		handle_ = handle;
	}
	T *release() { return std::exchange(handle_, nullptr); }
	T *get() const { return handle_; }
	operator T *() const { return handle_; }

      private:
	T *handle_ = nullptr;
};

/* An open configuration file, closed when the holder goes. */
using ConfigHandle = OwnedHandle<config_t, config_close>;
/* A text lookup, destroyed when the holder goes. */
using TextLookupHandle = OwnedHandle<text_lookup_t, text_lookup_destroy>;
/* One service reference (the caller's new reference). */
using ZUBService = OwnedHandle<zub_service_t, zub_service_release>;

/* A profiler section opened at construction and ended at stop() or destruction,
 * whichever comes first, so every way out of a function ends it once.  name must be a
 * static text. */
class ProfilerScope
{
      public:
	explicit ProfilerScope(const char *name) : name_(name) { profile_start(name); }
	ProfilerScope(const ProfilerScope &) = delete;
	ProfilerScope &operator=(const ProfilerScope &) = delete;
	~ProfilerScope() { stop(); }

	void stop()
	{
		if (open_)
			profile_end(name_);
		open_ = false;
	}

      private:
	const char *name_;
	bool open_ = true;
};

/* Holds one reference of a core object: adopts a reference on construction from a raw
 * pointer (the caller's new reference), takes another one on copy, releases on
 * destruction.  Traits: get_ref(p) returns p with one more reference (or null when the
 * object is going), release(p) drops one. */
template <typename T, typename Traits> class ZUBRef
{
      public:
	ZUBRef() = default;
	ZUBRef(T *adopted) : ptr_(adopted) {}
	ZUBRef(const ZUBRef &other) : ptr_(other.ptr_ ? Traits::get_ref(other.ptr_) : nullptr) {}
	ZUBRef(ZUBRef &&other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
	ZUBRef &operator=(ZUBRef other) noexcept
	{
		std::swap(ptr_, other.ptr_);
		return *this;
	}
	~ZUBRef()
	{
		if (ptr_)
			Traits::release(ptr_);
	}

	/* A holder of a new reference to ptr (null when ptr is null or going). */
	static ZUBRef Ref(T *ptr) { return ZUBRef(ptr ? Traits::get_ref(ptr) : nullptr); }

	T *get() const { return ptr_; }
	operator T *() const { return ptr_; }
	/* Gives up the reference without releasing it. */
	T *release() { return std::exchange(ptr_, nullptr); }

      private:
	T *ptr_ = nullptr;
};

struct ZUBSourceTraits {
	static zub_source_t *get_ref(zub_source_t *p) { return zub_source_get_ref(p); }
	static void release(zub_source_t *p) { zub_source_release(p); }
};
struct ZUBSceneTraits {
	static zub_scene_t *get_ref(zub_scene_t *p) { return zub_scene_get_ref(p); }
	static void release(zub_scene_t *p) { zub_scene_release(p); }
};
struct ZUBSceneItemTraits {
	static zub_sceneitem_t *get_ref(zub_sceneitem_t *p)
	{
		zub_sceneitem_addref(p);
		return p;
	}
	static void release(zub_sceneitem_t *p) { zub_sceneitem_release(p); }
};

using ZUBSource = ZUBRef<zub_source_t, ZUBSourceTraits>;
using ZUBScene = ZUBRef<zub_scene_t, ZUBSceneTraits>;
using ZUBSceneItem = ZUBRef<zub_sceneitem_t, ZUBSceneItemTraits>;

Q_DECLARE_METATYPE(ZUBSource)
Q_DECLARE_METATYPE(ZUBScene)
Q_DECLARE_METATYPE(ZUBSceneItem)

/* Writes the scene's source name (empty for a null scene). */
QDataStream &operator<<(QDataStream &out, const ZUBScene &scene);
/* Reads a name and holds a reference to the scene of that name, or null when no source
 * has the name or it is not a scene; the reference held before is released. */
QDataStream &operator>>(QDataStream &in, ZUBScene &scene);

/* One connection of a callback to a core signal handler.  Connecting drops the connection
 * held before and connects with a reference-raising connection; disconnecting (and
 * destruction) ends it and clears every field. */
class ZUBSignal
{
      public:
	ZUBSignal() = default;
	ZUBSignal(signal_handler_t *handler, const char *signal, signal_callback_t callback,
		  void *param)
	{
		Connect(handler, signal, callback, param);
	}
	ZUBSignal(const ZUBSignal &) = delete;
	ZUBSignal &operator=(const ZUBSignal &) = delete;
	ZUBSignal(ZUBSignal &&other) noexcept { *this = std::move(other); }
	ZUBSignal &operator=(ZUBSignal &&other) noexcept;
	~ZUBSignal() { Disconnect(); }

	void Connect(signal_handler_t *handler, const char *signal, signal_callback_t callback,
		     void *param);
	void Disconnect();
	bool connected() const { return handler_ != nullptr; }

      private:
	signal_handler_t *handler_ = nullptr;
	const char *signal_ = nullptr;
	signal_callback_t callback_ = nullptr;
	void *param_ = nullptr;
};
