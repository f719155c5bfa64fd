/* Shared pieces of the stream-services tests: a started core with the plug-in module
 * loaded from the build tree, a temporary configuration and data folder per test, the
 * registered service records, and the plug-in's settings hooks. */
#pragma once

#include "zub-internal.h"
#include "log-capture.h"

#include "services-options.h"
#include "zub-properties.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

/* A settings object released at the end of its scope. */
struct DataPtr {
	zub_data_t *data;
	explicit DataPtr(const char *json = "{}") : data(zub_data_create_from_json(json)) {}
	~DataPtr() { zub_data_release(data); }
	operator zub_data_t *() const { return data; }
};

class ServicesTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		char tmpl[] = "/tmp/tavi-services-XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		root = tmpl;
		fs::create_directories(root / "config/stream-services");
		fs::create_directories(root / "data/locale");
		fs::copy_file(fs::path(SERVICES_DATA_DIR) / "locale/en-US.ini",
			      root / "data/locale/en-US.ini");

		ASSERT_TRUE(zub_startup("en-US", (root / "config").c_str(), nullptr));
		ASSERT_EQ(zub_open_module(&module, SERVICES_MODULE_PATH, (root / "data").c_str()),
			  0);
		ASSERT_TRUE(zub_init_module(module));
		lib = zub_get_module_lib(module);
		set_options_fn = reinterpret_cast<void (*)(const stream_services_options *)>(
		    dlsym(lib, "stream_services_set_options"));
		ASSERT_NE(set_options_fn, nullptr);
		common = registered("rtmp_common");
		custom = registered("rtmp_custom");
		ASSERT_NE(common, nullptr);
		ASSERT_NE(custom, nullptr);
	}

	void TearDown() override
	{
		if (zub_initialized())
			zub_shutdown();
		fs::remove_all(root);
	}

	/* The core's copy of a registered service record. */
	static const zub_service_info *registered(const char *id)
	{
		for (size_t i = 0; i < zub->service_types.num; i++)
			if (strcmp(zub->service_types.array[i].id, id) == 0)
				return &zub->service_types.array[i];
		return nullptr;
	}

	/* Writes the catalogue into the module's configuration folder. */
	void write_catalogue(const std::string &json)
	{
		std::ofstream(root / "config/stream-services/services.json") << json;
	}

	/* Copies the catalogue shipped with the plug-in into the module's data folder. */
	void ship_catalogue()
	{
		fs::copy_file(fs::path(SERVICES_DATA_DIR) / "services.json",
			      root / "data/services.json", fs::copy_options::overwrite_existing);
	}

	void set_options(const stream_services_options &options) { set_options_fn(&options); }

	fs::path config_file(const std::string &name) const
	{
		return root / "config/stream-services" / name;
	}

	bool logged(int level, const std::string &text) { return log.has(level, text); }

	fs::path root;
	zub_module_t *module = nullptr;
	void *lib = nullptr;
	const zub_service_info *common = nullptr;
	const zub_service_info *custom = nullptr;
	void (*set_options_fn)(const stream_services_options *) = nullptr;
	LogCapture log;
};

/* An instance of a service type made through its record, destroyed with the object. */
class Instance
{
      public:
	Instance(const zub_service_info *info, zub_data_t *settings)
	    : info_(info), data_(info->create(settings, nullptr))
	{
	}
	~Instance() { info_->destroy(data_); }
	Instance(const Instance &) = delete;
	Instance &operator=(const Instance &) = delete;

	void *data() const { return data_; }
	void update(zub_data_t *settings) { info_->update(data_, settings); }
	const char *url() const { return info_->get_url(data_); }
	const char *key() const { return info_->get_key(data_); }
	const char *username() const { return info_->get_username(data_); }
	const char *password() const { return info_->get_password(data_); }

      private:
	const zub_service_info *info_;
	void *data_;
};

/* The texts of a nullable C string, with null shown as "(null)". */
inline std::string text_or_null(const char *text)
{
	return text ? text : "(null)";
}
