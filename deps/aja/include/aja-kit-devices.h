/* Kit device-feature queries: what a model of card has and can do, answered from the
 * stand-in's model table (README.md lists every model's answers). */
#pragma once

#include "aja-kit-formats.h"

AJA_KIT_EXPORT ULWord NTV2DeviceGetNumVideoInputs(NTV2DeviceID id);  /* SDI inputs */
AJA_KIT_EXPORT ULWord NTV2DeviceGetNumVideoOutputs(NTV2DeviceID id); /* SDI outputs */
AJA_KIT_EXPORT ULWord NTV2DeviceGetNumHDMIVideoInputs(NTV2DeviceID id);
AJA_KIT_EXPORT ULWord NTV2DeviceGetNumHDMIVideoOutputs(NTV2DeviceID id);
AJA_KIT_EXPORT ULWord NTV2DeviceGetNumFrameStores(NTV2DeviceID id);
AJA_KIT_EXPORT ULWord NTV2DeviceGetNumAudioSystems(NTV2DeviceID id);
AJA_KIT_EXPORT ULWord NTV2DeviceGetHDMIVersion(NTV2DeviceID id); /* 0 without HDMI */

AJA_KIT_EXPORT bool NTV2DeviceCanDoMultiFormat(NTV2DeviceID id);
AJA_KIT_EXPORT bool NTV2DeviceCanDo3GLevelConversion(NTV2DeviceID id);
/* index counts SDI connectors from 0. */
AJA_KIT_EXPORT bool NTV2DeviceCanDo3GIn(NTV2DeviceID id, ULWord index);
AJA_KIT_EXPORT bool NTV2DeviceCanDo12GIn(NTV2DeviceID id, ULWord index);
AJA_KIT_EXPORT bool NTV2DeviceCanDo3GOut(NTV2DeviceID id, ULWord index);
AJA_KIT_EXPORT bool NTV2DeviceCanDo12GOut(NTV2DeviceID id, ULWord index);
AJA_KIT_EXPORT bool NTV2DeviceCanDo12GSDI(NTV2DeviceID id);
AJA_KIT_EXPORT bool NTV2DeviceCanDo12gRouting(NTV2DeviceID id);
AJA_KIT_EXPORT bool NTV2DeviceHasBiDirectionalSDI(NTV2DeviceID id);
AJA_KIT_EXPORT bool NTV2DeviceHasSDIMonitorOutput(NTV2DeviceID id);
AJA_KIT_EXPORT bool NTV2DeviceCanDoAudioMixer(NTV2DeviceID id);
AJA_KIT_EXPORT bool NTV2DeviceCanDoHDVideo(NTV2DeviceID id);
AJA_KIT_EXPORT bool NTV2DeviceCanDo4KVideo(NTV2DeviceID id);

/* Card frames of the format's size in the frame-buffer format that the device's memory
 * holds. */
AJA_KIT_EXPORT ULWord NTV2DeviceGetNumberFrameBuffers(NTV2DeviceID id, NTV2VideoFormat format,
						      NTV2FrameBufferFormat fbf);
AJA_KIT_EXPORT bool NTV2DeviceCanDoVideoFormat(NTV2DeviceID id, NTV2VideoFormat format);
AJA_KIT_EXPORT bool NTV2DeviceCanDoFrameBufferFormat(NTV2DeviceID id, NTV2FrameBufferFormat fbf);
AJA_KIT_EXPORT bool NTV2DeviceCanDoInputSource(NTV2DeviceID id, NTV2InputSource source);
AJA_KIT_EXPORT bool NTV2DeviceCanDoOutputDestination(NTV2DeviceID id, NTV2OutputDestination dest);
