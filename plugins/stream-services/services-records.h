/* The service types of the stream-services plug-in and the locale texts they share. */
#pragma once

#include "zub-service.h"

/* "rtmp_common": a service chosen by name from the catalogue (rtmp-common.cpp). */
extern struct zub_service_info rtmp_common_service;

/* "rtmp_custom": server and key typed in by the user (rtmp-custom.cpp). */
extern struct zub_service_info rtmp_custom_service;
