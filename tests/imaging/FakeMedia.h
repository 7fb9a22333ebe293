/*
 * Stands in for a filter-graph media system and for a codec runtime with plain objects in memory.
 * FakeSystem and FakeRuntime are the two roots: each owns a Script by value, and the objects that
 * log hold a reference to it, so the root must outlive them. A test fills in the compressors or
 * codec names and the lines to be refused, runs the code under test through the interfaces, then
 * reads the log and the public fields. Names given to filters and codecs become part of the logged
 * lines, so they should differ where a test must tell objects apart.
 */
#pragma once

// Scriptable fakes of the media layers the video compressor lists are
// written against. Every call is written to a shared log as one line, and a
// call whose line is in failAt fails (in throwAt: throws), so a test can make
// any single call fail and read back the calls made.

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/video/CodecRuntime.h"
#include "imaging/video/MediaLayer.h"

namespace fakemedia {

using namespace imaging::video;

// The sets are matched against whole lines, arguments included, and entries are not used up: a
// line in failAt fails each time it is called. The sets may be changed between calls.
struct Script {
  std::vector<std::string> log;
  std::set<std::string> failAt;
  std::set<std::string> throwAt;
  std::set<std::string> falseAt;  // calls that answer False instead of Ok

  // The line is logged before the sets are looked at, so refused calls show up in the log too. A
  // line in several sets throws first, then fails, then answers False.
  MediaResult call(const std::string& line) {
    log.push_back(line);
    if (throwAt.count(line)) throw std::runtime_error("scripted throw: " + line);
    if (failAt.count(line)) return MediaResult::Failed;
    if (falseAt.count(line)) return MediaResult::False;
    return MediaResult::Ok;
  }
  // The log lines that start with prefix.
  std::vector<std::string> lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : log) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // An empty prefix gives the whole log, and "enc" also gives the lines of a filter named
      // "enc2".
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }
};

// The control values of one compressor, kept in public fields so that a test can set them
// beforehand and read them afterwards. A refused put leaves the field as it was, and a refused get
// leaves the caller's variable untouched.
class FakeCompression : public IVideoCompression {
 public:
  FakeCompression(Script& s, std::string owner) : s_(s), owner_(std::move(owner)) {}
  CompressorInfo info{7, 15, 3, 0.8};
  double quality = 0.5;
  std::int32_t keyFrameRate = 15;

  MediaResult getInfo(CompressorInfo& out) override {
    MediaResult r = s_.call(owner_ + ".getInfo");
    if (succeeded(r)) out = info;
    return r;
  }
  MediaResult getQuality(double& q) override {
    MediaResult r = s_.call(owner_ + ".getQuality");
    if (succeeded(r)) q = quality;
    return r;
  }
  MediaResult putQuality(double q) override {
    // std::to_string prints a double with six decimals, so putting 0.5 on "enc" is logged as
    // "enc.putQuality 0.500000"; an entry in failAt must be spelled the same way.
    MediaResult r = s_.call(owner_ + ".putQuality " + std::to_string(q));
    if (succeeded(r)) quality = q;
    return r;
  }
  MediaResult getKeyFrameRate(std::int32_t& k) override {
    MediaResult r = s_.call(owner_ + ".getKeyFrameRate");
    if (succeeded(r)) k = keyFrameRate;
    return r;
  }
  MediaResult putKeyFrameRate(std::int32_t k) override {
    MediaResult r = s_.call(owner_ + ".putKeyFrameRate " + std::to_string(k));
    if (succeeded(r)) keyFrameRate = k;
    return r;
  }

 private:
  Script& s_;
  std::string owner_;
};

// Builds a video type whose format block is an encoded VideoInfo holding just the given bit rate.
// The format type is set independently of the block, so a test can label the same bytes as another
// format.
inline MediaType videoInfoType(std::uint32_t bitRate, const Guid& formatType = kFormatVideoInfo,
                               std::size_t blockSize = VideoInfo::kSize) {
  VideoInfo info;
  info.bitRate = bitRate;
  MediaType t;
  t.majorType = kMediaTypeVideo;
  t.formatType = formatType;
  t.format = info.encode();
  // A smaller blockSize cuts the encoded block short and a larger one pads it with zeros, which
  // gives tests blocks of unusual length.
  t.format.resize(blockSize);
  return t;
}

// Keeps the current format apart from the one its capabilities offer. The two start with different
// bit rates, 2000000 and 1500000, so a test can tell which one a caller took.
class FakeStreamConfig : public IStreamConfig {
 public:
  FakeStreamConfig(Script& s, std::string owner) : s_(s), owner_(std::move(owner)) {}
  MediaType format = videoInfoType(2000000);
  MediaType caps = videoInfoType(1500000);
  std::int32_t capsCount = 1;
  std::int32_t capsSize = 128;

  MediaResult getFormat(MediaType& t) override {
    MediaResult r = s_.call(owner_ + ".getFormat");
    if (succeeded(r)) t = format;
    return r;
  }
  // The block is decoded before the call is logged, because the line carries its bit rate:
  // "enc.setFormat 2000000". No other field of the type shows in the log; a test reads those from
  // format.
  MediaResult setFormat(const MediaType& t) override {
    MediaResult r =
        s_.call(owner_ + ".setFormat " + std::to_string(VideoInfo::decode(t.format).bitRate));
    if (succeeded(r)) format = t;
    return r;
  }
  MediaResult getNumberOfCapabilities(std::int32_t& count, std::int32_t& size) override {
    MediaResult r = s_.call(owner_ + ".getNumberOfCapabilities");
    // Count and size are written whatever the result, so a caller must go by the result and not by
    // the values.
    count = capsCount;
    size = capsSize;
    return r;
  }
  // The index only goes into the log: every index answers the same caps, and it is not compared
  // with capsCount.
  MediaResult getStreamCaps(std::int32_t index, MediaType& t) override {
    MediaResult r = s_.call(owner_ + ".getStreamCaps " + std::to_string(index));
    if (succeeded(r)) t = caps;
    return r;
  }

 private:
  Script& s_;
  std::string owner_;
};

// Holds no script, so asking a pin for its interfaces is not logged. Both controls are null until
// a test or FakeFilter::compressor sets them; the pointers handed out remain owned by the pin.
class FakePin : public IPin {
 public:
  FakePin(std::string name, PinDirection dir) : name(std::move(name)), dir_(dir) {}
  std::string name;
  std::unique_ptr<FakeCompression> compression;
  std::unique_ptr<FakeStreamConfig> config;
  PinDirection direction() const override { return dir_; }
  IVideoCompression* videoCompression() override { return compression.get(); }
  IStreamConfig* streamConfig() override { return config.get(); }

 private:
  PinDirection dir_;
};

// Answers a single page identifier, also when the call is scripted to fail, so a property frame
// shown with this list logs a page count of 1.
class FakePages : public IPropertyPages {
 public:
  FakePages(Script& s, std::string owner) : s_(s), owner_(std::move(owner)) {}
  MediaResult getPages(std::vector<Guid>& pages) override {
    MediaResult r = s_.call(owner_ + ".getPages");
    pages = {kFormatVideoInfo};
    return r;
  }

 private:
  Script& s_;
  std::string owner_;
};

class FakeDialogs : public ICompressDialogs {
 public:
  FakeDialogs(Script& s, std::string owner) : s_(s), owner_(std::move(owner)) {}
  MediaResult showDialog(CompressDialog dialog, WindowHandle owner) override {
    // Opens nothing. The line ends with the dialog's number and the window handle, so each dialog
    // can be refused separately.
    return s_.call(owner_ + ".showDialog " + std::to_string(static_cast<int>(dialog)) + " " +
                   std::to_string(owner));
  }

 private:
  Script& s_;
  std::string owner_;
};

// A named filter with the pins it was given. The pages and dialogs are null until a test sets
// them, which is how a filter without either is played.
class FakeFilter : public IFilter {
 public:
  FakeFilter(Script& s, std::string name) : name(std::move(name)), s_(s) {}
  std::string name;
  std::vector<std::shared_ptr<FakePin>> pinList;
  std::unique_ptr<FakePages> pages;
  std::unique_ptr<FakeDialogs> dialogs;

  FakePin& addPin(PinDirection dir) {
    int n = 0;
    // Counts the pins of the same direction, so inputs and outputs are numbered separately: on
    // "enc" the first input is "enc.in0", the first output "enc.out0" and a second input
    // "enc.in1".
    for (const auto& p : pinList) n += p->direction() == dir;
    auto pin = std::make_shared<FakePin>(
        name + (dir == PinDirection::Input ? ".in" : ".out") + std::to_string(n), dir);
    pinList.push_back(pin);
    // The reference stays valid when more pins are added, since the list holds shared pointers and
    // growing it does not move the pins.
    return *pin;
  }
  // A compressor: input and output pin, the control interfaces on the output.
  static std::shared_ptr<FakeFilter> compressor(Script& s, const std::string& name) {
    auto f = std::make_shared<FakeFilter>(s, name);
    f->addPin(PinDirection::Input);
    FakePin& out = f->addPin(PinDirection::Output);
    // The controls log under the filter's name, not the pin's: "enc.getInfo", not
    // "enc.out0.getInfo".
    out.compression = std::make_unique<FakeCompression>(s, name);
    out.config = std::make_unique<FakeStreamConfig>(s, name);
    return f;
  }
  // Gives the first output pin, so that a test can reach the controls. Throws std::logic_error
  // when the filter has none.
  FakePin& outPin() {
    for (auto& p : pinList) {
      if (p->direction() == PinDirection::Output) return *p;
    }
    throw std::logic_error("no output pin");
  }

  std::vector<std::shared_ptr<IPin>> pins() override {
    // The returned list is a copy that shares the pins; a pin added later is not in it.
    return std::vector<std::shared_ptr<IPin>>(pinList.begin(), pinList.end());
  }
  IPropertyPages* propertyPages() override { return pages.get(); }
  ICompressDialogs* compressDialogs() override { return dialogs.get(); }

 private:
  Script& s_;
};

// Keeps neither filters nor connections: what was added and connected can be read only from the
// log. The filters and pins passed in must be the fakes of this header, since they are cast
// without a check.
class FakeGraph : public IGraph {
 public:
  FakeGraph(Script& s, int id) : s_(s), id_("g" + std::to_string(id)) {}
  MediaResult addFilter(const std::shared_ptr<IFilter>& filter) override {
    return s_.call(id_ + ".add " + static_cast<FakeFilter&>(*filter).name);
  }
  // Logged (and scripted) without the graph's number, so that a refusal holds
  // in every graph.
  MediaResult connect(IPin& output, IPin& input) override {
    const std::string pair =
        static_cast<FakePin&>(output).name + ">" + static_cast<FakePin&>(input).name;
    // Script::call is bypassed because the logged line and the scripted one differ: the log has
    // "g1.connect src.out0>enc.in0", while failAt and throwAt need "connect src.out0>enc.in0". The
    // falseAt set is not consulted here.
    s_.log.push_back(id_ + ".connect " + pair);
    if (s_.throwAt.count("connect " + pair)) throw std::runtime_error("scripted throw");
    return s_.failAt.count("connect " + pair) ? MediaResult::Failed : MediaResult::Ok;
  }

 private:
  Script& s_;
  std::string id_;
};

class FakeBag : public IPropertyBag {
 public:
  FakeBag(Script& s, std::string name) : s_(s), name_(std::move(name)) {}
  MediaResult readFriendlyName(std::u16string& name) override {
    MediaResult r = s_.call(name_ + ".readFriendlyName");
    // Widens the name character by character, so names should be plain ASCII. It is assigned even
    // when the read is scripted to fail.
    name.assign(name_.begin(), name_.end());
    return r;
  }

 private:
  Script& s_;
  std::string name_;
};

// Stands for one listed compressor. Binding to storage makes a new bag each time, while binding to
// the object hands out the same filter, so a test sees the changes made through it.
class FakeMoniker : public IMoniker {
 public:
  FakeMoniker(Script& s, std::shared_ptr<FakeFilter> filter) : s_(s), filter_(std::move(filter)) {}
  MediaResult bindToStorage(std::shared_ptr<IPropertyBag>& bag) override {
    MediaResult r = s_.call(filter_->name + ".bindToStorage");
    if (succeeded(r)) bag = std::make_shared<FakeBag>(s_, filter_->name);
    return r;
  }
  MediaResult bindToObject(std::shared_ptr<IFilter>& filter) override {
    MediaResult r = s_.call(filter_->name + ".bindToObject");
    if (succeeded(r)) filter = filter_;
    return r;
  }

 private:
  Script& s_;
  std::shared_ptr<FakeFilter> filter_;
};

// Walks a copy of the filters taken at creation; compressors added to the system later appear only
// in a new enumeration.
class FakeMonikerEnum : public IMonikerEnum {
 public:
  FakeMonikerEnum(Script& s, std::vector<std::shared_ptr<FakeFilter>> filters)
      : s_(s), filters_(std::move(filters)) {}
  MediaResult next(std::shared_ptr<IMoniker>& moniker) override {
    MediaResult r = s_.call("next");
    // Compares with Ok instead of using succeeded, so a scripted False ends the walk early. The
    // position does not move in that case.
    if (r != MediaResult::Ok) return r;
    // The end is found after logging, so walking two compressors to the end logs "next" three
    // times.
    if (at_ >= filters_.size()) return MediaResult::False;
    moniker = std::make_shared<FakeMoniker>(s_, filters_[at_++]);
    return MediaResult::Ok;
  }

 private:
  Script& s_;
  std::vector<std::shared_ptr<FakeFilter>> filters_;
  std::size_t at_ = 0;
};

class FakeSystem : public IMediaSystem {
 public:
  Script script;
  std::vector<std::shared_ptr<FakeFilter>> compressors;
  std::vector<MediaType> sourceTypes;  // every test source's type
  // Graphs created so far. It grows only on success and before use, so the first graph logs as
  // "g1" and a refused creation takes no number.
  int graphs = 0;

  MediaResult initThread(ThreadModel model) override {
    return script.call(model == ThreadModel::Multithreaded ? "init mt" : "init apt");
  }
  // Logged directly, so it cannot be made to fail or throw.
  void uninitThread() override { script.log.push_back("uninit"); }
  MediaResult enumerateVideoCompressors(std::unique_ptr<IMonikerEnum>& monikers) override {
    MediaResult r = script.call("enumerate");
    if (succeeded(r)) monikers = std::make_unique<FakeMonikerEnum>(script, compressors);
    return r;
  }
  MediaResult createAviMultiplexer(std::shared_ptr<IFilter>& filter) override {
    MediaResult r = script.call("createAviMultiplexer");
    if (!succeeded(r)) return r;
    // The name is fixed, so its pin is "mux.in0" in every connect line; the test source's is
    // likewise "src.out0".
    auto mux = std::make_shared<FakeFilter>(script, "mux");
    mux->addPin(PinDirection::Input);
    filter = mux;
    return r;
  }
  MediaResult createTestSource(const MediaType& type, std::shared_ptr<IFilter>& filter) override {
    MediaResult r = script.call("createTestSource");
    if (!succeeded(r)) return r;
    // Recorded only once the call has succeeded, so the list matches the sources handed out, in
    // order.
    sourceTypes.push_back(type);
    auto src = std::make_shared<FakeFilter>(script, "src");
    src->addPin(PinDirection::Output);
    filter = src;
    return r;
  }
  MediaResult createGraph(std::shared_ptr<IGraph>& graph) override {
    MediaResult r = script.call("createGraph");
    if (succeeded(r)) graph = std::make_shared<FakeGraph>(script, ++graphs);
    return r;
  }
  MediaResult showPropertyFrame(WindowHandle owner, const std::u16string& caption,
                                const std::shared_ptr<IFilter>& filter,
                                const std::vector<Guid>& pages) override {
    // The line holds the window, caption, filter name and number of pages, as in
    // "showPropertyFrame 5 Title enc 1". The caption is narrowed byte by byte, so it should be
    // ASCII.
    return script.call("showPropertyFrame " + std::to_string(owner) + " " +
                       std::string(caption.begin(), caption.end()) + " " +
                       static_cast<FakeFilter&>(*filter).name + " " + std::to_string(pages.size()));
  }
};

// ---------------------------------------------------------------------------
// The codec runtime.

inline std::uint32_t dwordOf(const std::vector<std::uint8_t>& v) {
  // Reads the first four bytes as a little-endian number: {1, 2, 0, 0} gives 1 + 2 × 256 = 513.
  // Shorter values give the marker 0xDEADBEEF, logged as 3735928559, and bytes after the fourth
  // are ignored.
  return v.size() < 4
             ? 0xDEADBEEF
             : static_cast<std::uint32_t>(v[0]) | static_cast<std::uint32_t>(v[1]) << 8 |
                   static_cast<std::uint32_t>(v[2]) << 16 | static_cast<std::uint32_t>(v[3]) << 24;
}

inline std::string narrow(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

// Keeps the properties set on one codec configuration, by narrowed name. The type passed to
// setProperty is neither stored nor logged, and reading answers Dword.
class FakeVault : public IPropertyVault {
 public:
  FakeVault(Script& s, std::string owner) : s_(s), owner_(std::move(owner)) {}
  std::map<std::string, std::vector<std::uint8_t>> values;

  MediaResult setProperty(const std::u16string& name, PropertyType,
                          const std::vector<std::uint8_t>& value) override {
    MediaResult r =
        s_.call(owner_ + ".setProperty " + narrow(name) + " " + std::to_string(dwordOf(value)));
    if (succeeded(r)) values[narrow(name)] = value;
    return r;
  }
  MediaResult getPropertyByName(const std::u16string& name, PropertyType& type, std::uint8_t* value,
                                std::uint32_t& size) override {
    MediaResult r = s_.call(owner_ + ".getProperty " + narrow(name));
    auto it = values.find(narrow(name));
    // A property that was never set fails even when nothing is scripted; the call is in the log
    // all the same.
    if (!succeeded(r) || it == values.end()) return MediaResult::Failed;
    type = PropertyType::Dword;
    // On entry size is the number of bytes to copy and must not exceed what is stored; on return
    // it is the stored length. A null value asks for the length alone. Both kinds of call log the
    // same line, so a script cannot refuse just one of them.
    if (value) std::copy(it->second.begin(), it->second.begin() + size, value);
    size = static_cast<std::uint32_t>(it->second.size());
    return r;
  }

 private:
  Script& s_;
  std::string owner_;
};

class FakeMediaProps : public IVideoMediaProps {
 public:
  FakeMediaProps(Script& s, std::string owner) : s_(s), owner_(std::move(owner)) {}
  MediaType type = videoInfoType(0);
  std::uint32_t quality = 0;

  MediaResult getMediaType(MediaType& t) override {
    MediaResult r = s_.call(owner_ + ".getMediaType");
    if (succeeded(r)) t = type;
    return r;
  }
  MediaResult setMediaType(const MediaType& t) override {
    MediaResult r =
        s_.call(owner_ + ".setMediaType " + std::to_string(VideoInfo::decode(t.format).bitRate));
    if (succeeded(r)) type = t;
    return r;
  }
  MediaResult getQuality(std::uint32_t& q) override {
    MediaResult r = s_.call(owner_ + ".getQuality");
    if (succeeded(r)) q = quality;
    return r;
  }
  MediaResult setQuality(std::uint32_t q) override {
    MediaResult r = s_.call(owner_ + ".setQuality " + std::to_string(q));
    if (succeeded(r)) quality = q;
    return r;
  }

 private:
  Script& s_;
  std::string owner_;
};

class FakeStreamConfig3 : public IStreamConfig3 {
 public:
  FakeStreamConfig3(Script& s, std::string owner, bool withVault = true)
      : props(std::make_unique<FakeMediaProps>(s, owner)), s_(s), owner_(owner) {
    if (withVault) vault = std::make_unique<FakeVault>(s, owner);
  }
  std::uint32_t bitRate = 0;
  std::unique_ptr<FakeVault> vault;
  std::unique_ptr<FakeMediaProps> props;

  MediaResult setBufferWindow(std::uint32_t ms) override {
    return s_.call(owner_ + ".setBufferWindow " + std::to_string(ms));
  }
  MediaResult getBitrate(std::uint32_t& b) override {
    MediaResult r = s_.call(owner_ + ".getBitrate");
    if (succeeded(r)) b = bitRate;
    return r;
  }
  MediaResult setBitrate(std::uint32_t b) override {
    MediaResult r = s_.call(owner_ + ".setBitrate " + std::to_string(b));
    if (succeeded(r)) bitRate = b;
    return r;
  }
  IPropertyVault* propertyVault() override { return vault.get(); }
  IVideoMediaProps* videoMediaProps() override { return props.get(); }

 private:
  Script& s_;
  std::string owner_;
};

class FakeCodecInfo : public ICodecInfo {
 public:
  FakeCodecInfo(Script& s, std::vector<std::string> names) : s_(s), names_(std::move(names)) {}
  // Each configuration handed out, in order, kept so that a test can inspect it after the caller
  // has let go of it.
  std::vector<std::shared_ptr<FakeStreamConfig3>> configs;

  MediaResult getVideoCodecCount(std::uint32_t& count) override {
    MediaResult r = s_.call("getVideoCodecCount");
    count = static_cast<std::uint32_t>(names_.size());
    return r;
  }
  MediaResult getVideoCodecName(std::uint32_t i, char16_t* name, std::uint32_t& length) override {
    // Callers ask twice: with a null name for the length, then with a buffer. The two log
    // different lines and can be refused separately. The index is not checked and must be below
    // the count.
    MediaResult r = s_.call((name ? "getName " : "getNameLength ") + names_[i]);
    if (!succeeded(r)) return r;
    if (name) {
      for (std::size_t k = 0; k < names_[i].size(); ++k) name[k] = names_[i][k];
      name[names_[i].size()] = u'\0';
    }
    // Counts the terminating zero: a name of four characters answers 5. The length passed in is
    // not read, so the buffer must have room for that many characters.
    length = static_cast<std::uint32_t>(names_[i].size() + 1);
    return r;
  }
  MediaResult setVideoCodecEnumerationSetting(std::uint32_t i, const std::u16string& setting,
                                              PropertyType,
                                              const std::vector<std::uint8_t>& value) override {
    return s_.call("setting " + names_[i] + " " + narrow(setting) + " " +
                   std::to_string(dwordOf(value)));
  }
  MediaResult getVideoCodecFormat(std::uint32_t i, std::uint32_t format,
                                  std::shared_ptr<IStreamConfig3>& config) override {
    MediaResult r = s_.call("getFormat " + names_[i] + " " + std::to_string(format));
    if (!succeeded(r)) return r;
    // Each request makes a new configuration with default values; nothing set on an earlier one
    // for the same codec carries over.
    auto c = std::make_shared<FakeStreamConfig3>(s_, names_[i]);
    configs.push_back(c);
    config = c;
    return r;
  }

 private:
  Script& s_;
  std::vector<std::string> names_;
};

class FakeRuntime : public ICodecRuntime {
 public:
  Script script;
  std::vector<std::string> codecNames;
  // The last codec information created, null before that. It copied codecNames when it was made,
  // so the names must be filled in first.
  std::shared_ptr<FakeCodecInfo> info;

  void load() override {
    // The interface returns nothing here, so a scripted failure becomes an exception. A "load" in
    // throwAt throws as well, but with the script's own message.
    if (!succeeded(script.call("load"))) throw std::runtime_error("Error loading lib: fake");
  }
  void initThread() override { script.log.push_back("init"); }
  void uninitThread() override { script.log.push_back("uninit"); }
  MediaResult createCodecInfo(std::shared_ptr<ICodecInfo>& out) override {
    MediaResult r = script.call("createCodecInfo");
    if (succeeded(r)) {
      info = std::make_shared<FakeCodecInfo>(script, codecNames);
      out = info;
    }
    return r;
  }
};

}  // namespace fakemedia
