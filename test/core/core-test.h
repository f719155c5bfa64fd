/* Shared pieces of the core tests: a fixture that runs each test inside a fresh core with
 * its log lines captured, and small core objects made by hand, since the object kinds'
 * own create functions live elsewhere. */
#pragma once

#include "zub-internal.h"
#include "zub-source-internal.h"
#include "zub-output-internal.h"
#include "zub-encoder-internal.h"
#include "zub-service-internal.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

class CoreTest : public ::testing::Test
{
      protected:
	void SetUp() override { ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr)); }
	void TearDown() override
	{
		if (zub_initialized())
			zub_shutdown();
	}

	LogCapture log;
};

/* Counts destructions of the objects made below. */
inline std::atomic<int> &destroyed_count()
{
	static std::atomic<int> count{0};
	return count;
}

/* A destroy function the way the kinds' own are shaped: free the context (which unlinks
 * it) and then the record. */
template <typename T> void destroy_object(void *obj)
{
	T *record = static_cast<T *>(obj);
	zub_context_free(&record->context);
	bfree(record);
	destroyed_count()++;
}

template <typename T>
T *make_object(enum zub_obj_type kind, const char *name, bool private_,
	       struct zub_context_data **first, pthread_mutex_t *mutex,
	       void (*destroy)(void *) = destroy_object<T>)
{
	T *obj = static_cast<T *>(bzalloc(sizeof(T)));
	if (!zub_context_init(&obj->context, kind, nullptr, name, nullptr, private_)) {
		bfree(obj);
		return nullptr;
	}
	obj->context.data = obj; /* stands for the type's instance data */
	zub_context_init_control(&obj->context, obj, destroy);
	zub_context_link(&obj->context, mutex, first);
	return obj;
}

inline zub_source_t *make_source(const char *name,
				 enum zub_source_type type = ZUB_SOURCE_TYPE_INPUT,
				 const char *id = "test_input", bool private_ = false,
				 void (*destroy)(void *) = destroy_object<zub_source_t>)
{
	zub_source_t *source =
	    make_object<zub_source_t>(ZUB_OBJ_TYPE_SOURCE, name, private_, &zub->data.first_source,
				      &zub->data.sources_mutex, destroy);
	source->info.id = id;
	source->info.type = type;
	return source;
}

inline zub_output_t *make_output(const char *name, bool private_ = false)
{
	zub_output_t *output = make_object<zub_output_t>(
	    ZUB_OBJ_TYPE_OUTPUT, name, private_, &zub->data.first_output, &zub->data.outputs_mutex);
	output->info.id = "test_output";
	return output;
}

inline zub_encoder_t *make_encoder(const char *name)
{
	zub_encoder_t *encoder = make_object<zub_encoder_t>(
	    ZUB_OBJ_TYPE_ENCODER, name, false, &zub->data.first_encoder, &zub->data.encoders_mutex);
	encoder->info.id = "test_encoder";
	return encoder;
}

inline zub_service_t *make_service(const char *name)
{
	zub_service_t *service = make_object<zub_service_t>(
	    ZUB_OBJ_TYPE_SERVICE, name, false, &zub->data.first_service, &zub->data.services_mutex);
	service->info.id = "test_service";
	return service;
}

inline const char *name_of(void *obj)
{
	return static_cast<struct zub_context_data *>(obj)->name;
}
