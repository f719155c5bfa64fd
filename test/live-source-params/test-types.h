/* Test source types standing where plug-ins outside these modules would be:
 *   "dshow_input"  a camera with two devices in its "video_device_id" list, a "resolution"
 *                  list its modified callback refills per device and a "video_config"
 *                  button that counts its presses;
 *   "game_capture" a capture type without a "window" list that counts its updates.
 * "window_capture" and "monitor_capture" stay unregistered. */
#pragma once

#include <atomic>

/* Registers the types once per process; call after the core started. */
void register_test_types();

/* Presses of any test camera source's "video_config" button so far. */
extern std::atomic<int> test_camera_config_presses;
/* Updates of any test game capture source so far. */
extern std::atomic<int> test_game_updates;

/* The test devices' ids and the resolutions each offers. */
inline constexpr const char *kTestCameraA = "cam-a:usb1";
inline constexpr const char *kTestCameraB = "cam-b:usb2";
