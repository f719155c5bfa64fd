/* One live-service stand-in per test process with Qt's network stack trusting its
 * authority, a configuration root of the test's own, and the helpers the download tests
 * share (a small JPEG, scripted replies, folder listings, live log lines). */
#pragma once

#include "live-log.h"
#include "live-service-runner.h"
#include "qt-tls.h"

#include "util/tls-ca.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DownloadsTest : public ::testing::Test
{
      public:
	/* The configuration root of the test process. */
	static const std::string &config_root() { return root; }

      protected:
	static void SetUpTestSuite()
	{
		if (!service) {
			service = std::make_unique<LiveServiceRunner>();
			ASSERT_TRUE(service->start());
			zub_tls_set_ca_bundle(service->ca_path().c_str());
			ASSERT_TRUE(InstallLiveCaBundle());
			root = service->dir() + "/config-root";
			setenv("TAVI_CONFIG_ROOT", root.c_str(), 1);
			SetLiveLogHandler(&DownloadsTest::CaptureLine);
		}
	}
	void SetUp() override
	{
		ASSERT_TRUE(service);
		ASSERT_TRUE(service->reset());
		std::lock_guard<std::mutex> lock(log_mutex);
		log_lines.clear();
	}

	static LiveServiceRunner &ls() { return *service; }

	/* "https://127.0.0.1:P" + path: the certificate carries the address. */
	static QString url(const std::string &path)
	{
		return QString("https://127.0.0.1:%1%2")
		    .arg(ls().port())
		    .arg(QString::fromStdString(path));
	}
	static StandInScript reply(const std::string &path, int status, const std::string &body)
	{
		StandInScript s;
		s.path = path;
		s.status = status;
		s.body = body;
		return s;
	}
	/* An 8 x 8 JPEG of one colour. */
	static std::string jpeg(QRgb colour = qRgb(200, 40, 90))
	{
		QImage image(8, 8, QImage::Format_RGB32);
		image.fill(colour);
		QByteArray bytes;
		QBuffer buffer(&bytes);
		buffer.open(QIODevice::WriteOnly);
		image.save(&buffer, "JPG");
		return bytes.toStdString();
	}
	/* A small PNG file whose header claims width x height (its data is far too short). */
	static std::string png_header(uint32_t width, uint32_t height)
	{
		std::string ihdr;
		for (uint32_t v : {width, height})
			for (int shift : {24, 16, 8, 0})
				ihdr += (char)(v >> shift);
		ihdr += std::string("\x08\x06\x00\x00\x00", 5);
		return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
		       png_chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) +
		       png_chunk("IEND", "");
	}
	static std::string png_chunk(const std::string &type, const std::string &data)
	{
		std::string chunk;
		for (int shift : {24, 16, 8, 0})
			chunk += (char)(data.size() >> shift);
		const uint32_t crc = crc32_of(type + data);
		chunk += type + data;
		for (int shift : {24, 16, 8, 0})
			chunk += (char)(crc >> shift);
		return chunk;
	}
	static uint32_t crc32_of(const std::string &bytes)
	{
		uint32_t crc = 0xffffffffu;
		for (unsigned char b : bytes) {
			crc ^= b;
			for (int k = 0; k < 8; ++k)
				crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
		}
		return crc ^ 0xffffffffu;
	}
	static std::string read_file(const QString &path)
	{
		std::ifstream in(path.toStdString(), std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
	static void write_file(const QString &path, const std::string &bytes)
	{
		std::ofstream(path.toStdString(), std::ios::binary) << bytes;
	}
	/* A fresh, empty folder (with a trailing "/"). */
	static QString scratch(const std::string &name)
	{
		QDir dir(QString::fromStdString(ls().dir() + "/scratch-" + name));
		dir.removeRecursively();
		dir.mkpath(".");
		return dir.path() + "/";
	}
	static QStringList entries(const QString &folder)
	{
		return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
	}
	static std::vector<std::string> logged()
	{
		std::lock_guard<std::mutex> lock(log_mutex);
		return log_lines;
	}

      private:
	static void CaptureLine(int, const char *format, va_list args)
	{
		char text[1024];
		vsnprintf(text, sizeof(text), format, args);
		std::lock_guard<std::mutex> lock(log_mutex);
		log_lines.push_back(text);
	}

	/* Stopped by its destructor when the process exits. */
	static inline std::unique_ptr<LiveServiceRunner> service;
	static inline std::string root;
	static inline std::mutex log_mutex;
	static inline std::vector<std::string> log_lines;
};
