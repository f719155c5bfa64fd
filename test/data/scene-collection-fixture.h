// A scene-collection-like document in the exact compact form the settings tree writes:
// members in unsigned byte order at every level, integers and reals kept apart, UTF-8
// left unescaped.
#pragma once

// Supplies one long JSON text, joined by the compiler from adjacent raw strings without line
// breaks or spaces between them. A reader can parse it and compare the written result byte for
// byte, so an edit has to keep the member order and the number forms: 300 is an integer, while
// 100.0 keeps its point to stay a real. Backslashes are literal in raw strings, so \n in the
// "Text" name is a JSON escape and not a line break. Further cases are empty arrays and objects,
// an integer beyond 32 bits (-1234567890123) and a real with 17 significant digits and an
// exponent.
static const char scene_collection_json[] =
    R"({"AuxAudioDevice1":{"balance":0.5,"enabled":true,"id":"pulse_input_capture",)"
    R"("muted":false,"name":"Mic/Aux","settings":{"device_id":"default"},"volume":0.25},)"
    R"("current_program_scene":"Scene","current_scene":"Scene","current_transition":"Fade",)"
    R"("groups":[],"modules":{"auto-scene-switcher":{"active":false,"interval":300,)"
    R"("switches":[]},"output-timer":{"autoStartRecordTimer":false,"recordTimerHours":0,)"
    R"("recordTimerMinutes":30}},"name":"Untitled","preview_locked":false,)"
    R"("quick_transitions":[{"duration":300,"fade_to_black":false,"hotkeys":[],"id":1,)"
    R"("name":"Cut"},{"duration":300,"fade_to_black":true,"hotkeys":[],"id":3,)"
    R"("name":"Fade"}],"scaling_enabled":false,"scaling_level":-3,"scaling_off_x":0.0,)"
    R"("scene_order":[{"name":"Scene"},{"name":"场景 2"}],"sources":[{"balance":0.5,)"
    R"("deinterlace_field_order":0,"deinterlace_mode":0,"enabled":true,"flags":0,)"
    R"("hotkeys":{"libzub.mute":[],"libzub.unmute":[]},"id":"scene","mixers":0,)"
    R"("monitoring_type":0,"muted":false,"name":"Scene","prev_ver":469762050,)"
    R"("private_settings":{},"push-to-mute":false,"push-to-mute-delay":0,)"
    R"("push-to-talk":false,"push-to-talk-delay":0,"settings":{"custom_size":false,)"
    R"("id_counter":2,"items":[{"align":5,"bounds":{"x":0.0,"y":0.0},"bounds_align":0,)"
    R"("bounds_type":0,"crop_bottom":0,"crop_left":0,"crop_right":0,"crop_top":0,)"
    R"("group_item_backup":false,"hide_transition":{"duration":0},"id":1,"locked":false,)"
    R"("name":"Text \"hello\"\nsecond line","pos":{"x":100.0,"y":200.5},)"
    R"("private_settings":{},"rot":-90.0,"scale":{"x":1.0,"y":1.5},)"
    R"("scale_filter":"disable","show_transition":{"duration":0},"visible":true}]},)"
    R"("sync":-1234567890123,"versioned_id":"scene","volume":1.0},{"balance":0.5,)"
    R"("enabled":true,"filters":[{"enabled":true,"id":"color_filter","mixers":0,)"
    R"("name":"色彩校正","settings":{"gamma":-0.375,"opacity":0.75}}],)"
    R"("id":"ffmpeg_source","mixers":255,"name":"媒体源","settings":{"is_local_file":true,)"
    R"("local_file":"/home/user/Videos/clip.mp4","looping":true,"speed_percent":100},)"
    R"("volume":1.0000000000000001e-5}],"transition_duration":300,"transitions":[]})";
