// Strong and weak references of core objects: one lock-free implementation, exported
// under every kind's names.
#include "zub-internal.h"
#include "util/base.h"

// Counts owners in a control record that is separate from the object. Both counts are stored one
// below the number of owners: refs of 0 is one strong owner and -1 is none, and weak_refs works
// the same way. All strong owners together hold one weak share, given up after the object is
// destroyed, so the record lasts until the last weak owner leaves. The exported functions only
// cast and forward to the static helpers.
static inline struct zub_context_data *context_of(void *obj)
{
	return static_cast<struct zub_context_data *>(obj);
}

/* A compare-and-swap loop, so that an object whose count already went below zero is never
 * revived. */
static void *weak_get_object(struct zub_weak_object *control)
{
	if (!control)
		return nullptr;

	int32_t refs = __atomic_load_n(&control->refs, __ATOMIC_ACQUIRE);
	// A failed exchange reloads refs, so each round tests a fresh value. With refs at 0, success
	// stores 1; if another thread drops it to -1 first, the exchange fails, the loop ends and the
	// caller gets null.
	while (refs >= 0) {
		if (__atomic_compare_exchange_n(&control->refs, &refs, refs + 1, true,
						__ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
			return control->object;
	}
	return nullptr;
}

// Reads the control pointer out of the object, so the object's memory must still be valid. A
// caller that cannot promise this needs a weak reference.
static void *get_ref(void *obj)
{
	if (!obj)
		return nullptr;
	return weak_get_object(context_of(obj)->control);
}

// Raises the count without testing it, so the caller must already own a strong reference. That
// ownership keeps the object alive, which is why relaxed ordering is enough.
static void addref(void *obj)
{
	if (obj && context_of(obj)->control)
		__atomic_add_fetch(&context_of(obj)->control->refs, 1, __ATOMIC_RELAXED);
}

static void weak_addref(struct zub_weak_object *weak)
{
	if (weak)
		__atomic_add_fetch(&weak->weak_refs, 1, __ATOMIC_RELAXED);
}

// With the strong side and one weak owner the count is 1; the first release makes it 0 and the
// second -1, which frees the record.
static void weak_release(struct zub_weak_object *weak)
{
	if (weak && __atomic_sub_fetch(&weak->weak_refs, 1, __ATOMIC_ACQ_REL) == -1)
		bfree(weak);
}

// The new weak share belongs to the caller, who returns it through the matching weak release.
static struct zub_weak_object *get_weak(void *obj)
{
	if (!obj || !context_of(obj)->control)
		return nullptr;
	struct zub_weak_object *control = context_of(obj)->control;
	weak_addref(control);
	return control;
}

// Compares addresses only, so true does not mean that the object is still alive.
static bool weak_references(struct zub_weak_object *weak, void *obj)
{
	return weak && obj && weak->object == obj;
}

// A false result may be outdated at once; to use the object, take a strong reference and test that
// for null.
static bool weak_expired(struct zub_weak_object *weak)
{
	return !weak || __atomic_load_n(&weak->refs, __ATOMIC_ACQUIRE) < 0;
}

void zub_ref_release(struct zub_context_data *context)
{
	// Fetched before destroy runs, because the context may be freed by the time the weak share is
	// given up.
	struct zub_weak_object *control = context->control;
	if (!control)
		return;

	// Testing for exactly -1 lets only the release that goes from 0 to -1 destroy the object;
	// going from 1 to 0 leaves one owner.
	if (__atomic_sub_fetch(&control->refs, 1, __ATOMIC_ACQ_REL) == -1) {
		/* destroy frees the object; the control record outlives it for weak owners. */
		if (context->destroy)
			context->destroy(control->object);
		weak_release(control);
	}
}

// Destroys whatever the count is. An object without a control record is still destroyed here,
// whereas zub_ref_release leaves it alone.
void zub_ref_destroy_now(struct zub_context_data *context)
{
	struct zub_weak_object *control = context->control;
	if (!control) {
		if (context->destroy)
			context->destroy(context);
		return;
	}

	/* Weak owners see it expire; the strong side's weak share goes as in a release. */
	__atomic_store_n(&control->refs, -1, __ATOMIC_RELEASE);
	if (context->destroy)
		context->destroy(control->object);
	weak_release(control);
}

// Without a core the object is left untouched and only a warning is logged; a null object is
// accepted silently.
void zub_object_release(zub_object_t *object)
{
	if (!zub) {
		blog(LOG_WARNING, "Tried to release an object when the ZUB core is shut down!");
		return;
	}
	if (object)
		zub_ref_release(object);
}

/* The per-kind names all share the implementations above. */
#define KIND_REFS(kind, type)                                                                      \
	type *zub_##kind##_get_ref(type *obj)                                                      \
	{                                                                                          \
		return static_cast<type *>(get_ref(obj));                                          \
	}                                                                                          \
	zub_weak_##kind##_t *zub_##kind##_get_weak_##kind(type *obj)                               \
	{                                                                                          \
		return get_weak(obj);                                                              \
	}                                                                                          \
	void zub_weak_##kind##_addref(zub_weak_##kind##_t *weak)                                   \
	{                                                                                          \
		weak_addref(weak);                                                                 \
	}                                                                                          \
	void zub_weak_##kind##_release(zub_weak_##kind##_t *weak)                                  \
	{                                                                                          \
		weak_release(weak);                                                                \
	}                                                                                          \
	type *zub_weak_##kind##_get_##kind(zub_weak_##kind##_t *weak)                              \
	{                                                                                          \
		return static_cast<type *>(weak_get_object(weak));                                 \
	}                                                                                          \
	bool zub_weak_##kind##_references_##kind(zub_weak_##kind##_t *weak, type *obj)             \
	{                                                                                          \
		return weak_references(weak, obj);                                                 \
	}

// Each line defines six functions; this one makes zub_source_get_ref and
// zub_weak_source_get_source, among others. Plain addrefs and expiry tests are not part of the
// macro and are written out below.
KIND_REFS(source, zub_source_t)
KIND_REFS(output, zub_output_t)
KIND_REFS(encoder, zub_encoder_t)
KIND_REFS(service, zub_service_t)
KIND_REFS(object, zub_object_t)

void zub_source_addref(zub_source_t *source)
{
	addref(source);
}

void zub_output_addref(zub_output_t *output)
{
	addref(output);
}

void zub_encoder_addref(zub_encoder_t *encoder)
{
	addref(encoder);
}

void zub_service_addref(zub_service_t *service)
{
	addref(service);
}

bool zub_weak_source_expired(zub_weak_source_t *weak)
{
	return weak_expired(weak);
}

bool zub_weak_object_expired(zub_weak_object_t *weak)
{
	return weak_expired(weak);
}
