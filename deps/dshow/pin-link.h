/* The connection of a stand-in pin: its peer, and when the peer takes samples its input
 * and the allocator samples come from, with the media type they agreed on.  The owning pin
 * guards it with its own lock. */
#pragma once

#include "internal.h"

namespace dshow
{

class PinLink
{
      public:
	~PinLink() { drop(); }

	/* An output pin (self) connects to receiver with type: the receiver must accept it;
	 * samples then go to its input through its allocator (or a new memory allocator). */
	HRESULT connect(IPin *self, IPin *receiver, const AM_MEDIA_TYPE &type)
	{
		if (peer_)
			return VFW_E_ALREADY_CONNECTED;
		if (receiver->ReceiveConnection(self, &type) != S_OK)
			return VFW_E_TYPE_NOT_ACCEPTED;
		accept(receiver, type);
		if (SUCCEEDED(receiver->QueryInterface(IID_IMemInputPin, (void **)&input_))) {
			if (FAILED(input_->GetAllocator(&allocator_)))
				create_memory_allocator(IID_IMemAllocator, (void **)&allocator_);
			if (allocator_)
				input_->NotifyAllocator(allocator_, FALSE);
		}
		return S_OK;
	}
	/* An input pin takes connector's connection. */
	HRESULT accept(IPin *connector, const AM_MEDIA_TYPE &type)
	{
		if (peer_)
			return VFW_E_ALREADY_CONNECTED;
		peer_ = connector;
		peer_->AddRef();
		copy_media_type(type_, type);
		return S_OK;
	}
	/* S_FALSE when it was not connected. */
	HRESULT drop()
	{
		if (!peer_)
			return S_FALSE;
		peer_->Release();
		if (input_)
			input_->Release();
		if (allocator_)
			allocator_->Release();
		peer_ = nullptr;
		input_ = nullptr;
		allocator_ = nullptr;
		clear_media_type(type_);
		return S_OK;
	}
	HRESULT connected_to(IPin **out) const
	{
		if (!out)
			return E_POINTER;
		*out = peer_;
		if (!peer_)
			return VFW_E_NOT_CONNECTED;
		peer_->AddRef();
		return S_OK;
	}
	HRESULT media_type(AM_MEDIA_TYPE *out) const
	{
		if (!out)
			return E_POINTER;
		if (!peer_) {
			*out = AM_MEDIA_TYPE{};
			return VFW_E_NOT_CONNECTED;
		}
		copy_media_type(*out, type_);
		return S_OK;
	}

	IPin *peer() const { return peer_; }
	IMemInputPin *input() const { return input_; }
	IMemAllocator *allocator() const { return allocator_; }
	const AM_MEDIA_TYPE &type() const { return type_; }

      private:
	IPin *peer_ = nullptr;
	IMemInputPin *input_ = nullptr;
	IMemAllocator *allocator_ = nullptr;
	AM_MEDIA_TYPE type_ = {};
};

} // namespace dshow
