#pragma once

// The layer the codec-runtime compressor list (kind 1) is written against: an
// optional runtime, loaded on first need, whose profile manager lists video
// codecs and hands out a stream configuration per codec format. Settings live
// in the configuration's property vault and video media properties. A missing
// optional interface is a null pointer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/video/MediaLayer.h"

namespace imaging::video {

// The value types of runtime properties.
enum class PropertyType { Dword = 0, Bool = 2 };

class IPropertyVault {
 public:
  virtual ~IPropertyVault() = default;
  virtual MediaResult setProperty(const std::u16string& name, PropertyType type,
                                  const std::vector<std::uint8_t>& value) = 0;
  // With value null: size receives the value's size. Otherwise value must hold
  // size bytes and receives the value.
  virtual MediaResult getPropertyByName(const std::u16string& name, PropertyType& type,
                                        std::uint8_t* value, std::uint32_t& size) = 0;
};

class IVideoMediaProps {
 public:
  virtual ~IVideoMediaProps() = default;
  virtual MediaResult getMediaType(MediaType& type) = 0;
  virtual MediaResult setMediaType(const MediaType& type) = 0;
  // Quality in percent, 0 to 100.
  virtual MediaResult getQuality(std::uint32_t& quality) = 0;
  virtual MediaResult setQuality(std::uint32_t quality) = 0;
};

class IStreamConfig3 {
 public:
  virtual ~IStreamConfig3() = default;
  virtual MediaResult setBufferWindow(std::uint32_t milliseconds) = 0;
  virtual MediaResult getBitrate(std::uint32_t& bitRate) = 0;
  virtual MediaResult setBitrate(std::uint32_t bitRate) = 0;
  virtual IPropertyVault* propertyVault() = 0;
  virtual IVideoMediaProps* videoMediaProps() = 0;
};

class ICodecInfo {
 public:
  virtual ~ICodecInfo() = default;
  virtual MediaResult getVideoCodecCount(std::uint32_t& count) = 0;
  // With name null: length receives the name's length in units with its
  // terminating zero. Otherwise name must hold length units.
  virtual MediaResult getVideoCodecName(std::uint32_t index, char16_t* name,
                                        std::uint32_t& length) = 0;
  virtual MediaResult setVideoCodecEnumerationSetting(std::uint32_t index,
                                                      const std::u16string& setting,
                                                      PropertyType type,
                                                      const std::vector<std::uint8_t>& value) = 0;
  virtual MediaResult getVideoCodecFormat(std::uint32_t index, std::uint32_t format,
                                          std::shared_ptr<IStreamConfig3>& config) = 0;
};

// The runtime: loaded on first need, then asked for its codec list.
class ICodecRuntime {
 public:
  virtual ~ICodecRuntime() = default;
  // Loads the runtime; throws a standard exception with the loader's message
  // when it cannot be loaded.
  virtual void load() = 0;
  virtual void initThread() = 0;
  virtual void uninitThread() = 0;
  virtual MediaResult createCodecInfo(std::shared_ptr<ICodecInfo>& info) = 0;
};

}  // namespace imaging::video
