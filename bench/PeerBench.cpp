// Vantora's chain against LV2 peers from Debian, all on one small lilv host: every subject (one
// plug-in, or several in series on the same buffers) runs the same stereo take, looped to 60 s, in
// blocks of 512 and of 64. The thread's CPU time is read around each whole 60 s run; the subjects
// alternate round by round, so that each sees the same machine state, and the medians are compared.
// Once, each subject alone also shows the CPU its own threads take while the host waits.
//
// Usage: vantora-peer-bench --lv2-path DIRS --take FILE.wav [--rounds N] [--seconds S]
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------------------------
// What runs

struct PortSetting
{
    const char* symbol;
    float value;
};

/** One plug-in by URI, its control ports at their defaults but for the settings listed. */
struct PluginSpec
{
    const char* label;
    const char* uri;
    std::vector<PortSetting> settings;
};

/** What is measured as one: a single plug-in, or a chain run in series on the same buffers. */
struct Subject
{
    std::string name;
    std::vector<PluginSpec> plugins;
    bool chainMember = false; // one of the chain's plug-ins, measured alone on the take
};

// A new instance holds Mix Clean, so Vantora gets no state, preset or parameter message.
const PluginSpec vantora { "Vantora", "https://vantora.audio/plugins/vantora-v3", {} };
const PluginSpec x42Limiter { "x42-dpl", "http://gareus.org/oss/lv2/dpl#stereo", { { "truepeak", 1.0f } } };
// 15 is "Full x4(2L)": the audio itself runs at four times the rate, not only the detector.
const PluginSpec lspLimiter { "LSP limiter", "http://lsp-plug.in/plugins/lv2/limiter_stereo", { { "ovs", 15.0f } } };

/** The peer chain: one plug-in per job of Vantora's chain, each set so that it does that job (an
    equaliser with all bands at 0 dB, a transient designer without boost, or a multiband
    compressor with its bands off would skip work that Vantora's chain does). */
std::vector<PluginSpec> peerChain()
{
    constexpr float plus2dB = 1.2589f, minus2dB = 0.7943f;
    return {
        { "Calf Equalizer 5 Band (tone EQ)",
          "http://calf.sourceforge.net/plugins/Equalizer5Band",
          { { "ls_active", 1.0f },
            { "ls_level", plus2dB },
            { "p2_active", 1.0f },
            { "p2_level", minus2dB },
            { "hs_active", 1.0f },
            { "hs_level", plus2dB } } },
        { "Calf Deesser", "http://calf.sourceforge.net/plugins/Deesser", {} },
        { "Calf Saturator", "http://calf.sourceforge.net/plugins/Saturator", {} },
        { "Calf Transient Designer",
          "http://calf.sourceforge.net/plugins/TransientDesigner",
          { { "attack_boost", 0.3f } } },
        { "ZaMultiCompX2 (3-band)",
          "urn:zamaudio:ZaMultiCompX2",
          { { "toggle1", 1.0f }, { "toggle2", 1.0f }, { "toggle3", 1.0f } } },
        { "Calf Compressor (glue)", "http://calf.sourceforge.net/plugins/Compressor", {} },
        { "Calf Stereo Tools (width)", "http://calf.sourceforge.net/plugins/StereoTools", { { "stereo_base", 0.2f } } },
        { "Calf Reverb", "http://calf.sourceforge.net/plugins/Reverb", {} },
        x42Limiter,
    };
}

const std::string vantoraName = "Vantora (Mix Clean)", x42Name = "x42-dpl (true peak)", chainName = "peer chain";

std::vector<Subject> makeSubjects()
{
    std::vector<Subject> subjects { { vantoraName, { vantora } },
                                    { x42Name, { x42Limiter } },
                                    { "LSP limiter (4x oversampling)", { lspLimiter } },
                                    { chainName, peerChain() } };
    for (const auto& member : peerChain())
        subjects.push_back ({ member.label, { member }, true });
    return subjects;
}

// ---------------------------------------------------------------------------------------------
// The take

struct StereoTake
{
    double sampleRate = 0.0;
    std::vector<float> left, right;
};

std::uint32_t readLittleEndian (const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

float decodeSample (const unsigned char* bytes, int bits, bool isFloat)
{
    if (isFloat)
    {
        float value;
        std::memcpy (&value, bytes, sizeof value);
        return value;
    }
    // Left-align the sample in 32 bits, so that one scale serves 16, 24 and 32 bits.
    const auto aligned = static_cast<std::int32_t> (readLittleEndian (bytes, bits / 8) << (32 - bits));
    return static_cast<float> (aligned / 2147483648.0);
}

/** A 16, 24 or 32-bit integer or 32-bit float WAV file, mono (played on both sides) or stereo. */
StereoTake readWav (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    if (! file)
        throw std::runtime_error (path + " cannot be read");
    const std::vector<unsigned char> data ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::memcmp (data.data(), "RIFF", 4) != 0 || std::memcmp (data.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error (path + " is not a WAV file");

    int format = 0, channels = 0, bits = 0;
    double rate = 0.0;
    const unsigned char* samples = nullptr;
    std::size_t sampleBytes = 0;
    for (std::size_t at = 12; at + 8 <= data.size();)
    {
        const auto* chunk = data.data() + at;
        const std::size_t size = std::min<std::size_t> (readLittleEndian (chunk + 4, 4), data.size() - at - 8);
        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            format = static_cast<int> (readLittleEndian (chunk + 8, 2));
            channels = static_cast<int> (readLittleEndian (chunk + 10, 2));
            rate = readLittleEndian (chunk + 12, 4);
            bits = static_cast<int> (readLittleEndian (chunk + 22, 2));
            if (format == 0xFFFE && size >= 26) // extensible: the real format opens the sub-format GUID
                format = static_cast<int> (readLittleEndian (chunk + 32, 2));
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            samples = chunk + 8;
            sampleBytes = size;
        }
        at += 8 + size + (size & 1);
    }

    const bool isFloat = format == 3 && bits == 32;
    if (! (isFloat || (format == 1 && (bits == 16 || bits == 24 || bits == 32))) || channels < 1 || channels > 2
        || samples == nullptr || rate <= 0.0)
        throw std::runtime_error (path + ": only mono or stereo 16/24/32-bit PCM or 32-bit float WAV is read");

    StereoTake take { rate, {}, {} };
    const std::size_t frameBytes = static_cast<std::size_t> (channels * bits / 8), frames = sampleBytes / frameBytes;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const auto* frame = samples + i * frameBytes;
        take.left.push_back (decodeSample (frame, bits, isFloat));
        take.right.push_back (decodeSample (frame + (channels - 1) * bits / 8, bits, isFloat));
    }
    if (take.left.empty())
        throw std::runtime_error (path + " holds no audio");
    return take;
}

/** The take repeated to fill the run, cut to whole blocks. */
struct Loop
{
    std::vector<float> left, right;
    std::uint32_t blockSize = 0;
    std::size_t blocks = 0;
};

Loop loopTake (const StereoTake& take, double seconds, std::uint32_t blockSize)
{
    Loop loop;
    loop.blockSize = blockSize;
    loop.blocks = static_cast<std::size_t> (seconds * take.sampleRate) / blockSize;
    loop.left.resize (loop.blocks * blockSize);
    loop.right.resize (loop.blocks * blockSize);
    for (std::size_t i = 0; i < loop.left.size(); ++i)
    {
        loop.left[i] = take.left[i % take.left.size()];
        loop.right[i] = take.right[i % take.right.size()];
    }
    return loop;
}

// ---------------------------------------------------------------------------------------------
// What the host gives the plug-ins

class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto [entry, added] = ids.try_emplace (uri, static_cast<LV2_URID> (ids.size() + 1));
        if (added)
            uris.push_back (entry->first);
        return entry->second;
    }

    const char* unmap (LV2_URID id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle self, const char* uri)
                              { return static_cast<UridMap*> (self)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle self, LV2_URID id)
                                  { return static_cast<UridMap*> (self)->unmap (id); } };

private:
    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::deque<std::string> uris; // a deque keeps each string where it is, for unmap's pointers
};

constexpr std::uint32_t atomBufferBytes = 32768;

/** URID map and unmap, the options (rate, block lengths, atom buffer size) and the promise of
    fixed, bounded blocks. */
class HostFeatures
{
public:
    HostFeatures (UridMap& uridMap, double rate, std::uint32_t blockSize)
        : urids (uridMap), sampleRate (static_cast<float> (rate)), blockLength (static_cast<std::int32_t> (blockSize))
    {
        const auto option = [this] (const char* key, const char* type, std::uint32_t size, const void* value)
        { return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (key), size, urids.map (type), value }; };
        options = { option (LV2_PARAMETERS__sampleRate, LV2_ATOM__Float, sizeof (float), &sampleRate),
                    option (LV2_BUF_SIZE__minBlockLength, LV2_ATOM__Int, sizeof (std::int32_t), &blockLength),
                    option (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, sizeof (std::int32_t), &blockLength),
                    option (LV2_BUF_SIZE__nominalBlockLength, LV2_ATOM__Int, sizeof (std::int32_t), &blockLength),
                    option (LV2_BUF_SIZE__sequenceSize, LV2_ATOM__Int, sizeof (std::int32_t), &sequenceSize),
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        provided = { LV2_Feature { LV2_URID__map, &urids.mapFeature },
                     LV2_Feature { LV2_URID__unmap, &urids.unmapFeature },
                     LV2_Feature { LV2_OPTIONS__options, options.data() },
                     LV2_Feature { LV2_BUF_SIZE__boundedBlockLength, nullptr },
                     LV2_Feature { LV2_BUF_SIZE__fixedBlockLength, nullptr } };
        for (std::size_t i = 0; i < provided.size(); ++i)
            list[i] = &provided[i];
    }

    HostFeatures (const HostFeatures&) = delete;
    HostFeatures& operator= (const HostFeatures&) = delete;

    const LV2_Feature* const* features() const { return list.data(); }
    LV2_URID map (const char* uri) const { return urids.map (uri); }

    bool provides (const char* uri) const
    {
        return std::any_of (provided.begin(), provided.end(),
                            [uri] (const LV2_Feature& feature) { return std::strcmp (feature.URI, uri) == 0; });
    }

private:
    UridMap& urids;
    float sampleRate;
    std::int32_t blockLength, sequenceSize = static_cast<std::int32_t> (atomBufferBytes);
    std::array<LV2_Options_Option, 6> options {};
    std::array<LV2_Feature, 5> provided {};
    std::array<const LV2_Feature*, 6> list {}; // the last stays null
};

/** The nodes the host asks ports about. */
struct PortClasses
{
    explicit PortClasses (LilvWorld* world)
        : audio (lilv_new_uri (world, LV2_CORE__AudioPort)), control (lilv_new_uri (world, LV2_CORE__ControlPort)),
          atom (lilv_new_uri (world, LV2_ATOM__AtomPort)), input (lilv_new_uri (world, LV2_CORE__InputPort)),
          optional (lilv_new_uri (world, LV2_CORE__connectionOptional))
    {
    }
    ~PortClasses()
    {
        for (auto* node : { audio, control, atom, input, optional })
            lilv_node_free (node);
    }
    PortClasses (const PortClasses&) = delete;
    PortClasses& operator= (const PortClasses&) = delete;

    LilvNode *audio, *control, *atom, *input, *optional;
};

// ---------------------------------------------------------------------------------------------
// One running plug-in

const LilvPlugin& findPlugin (LilvWorld* world, const char* uri)
{
    LilvNode* node = lilv_new_uri (world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    if (plugin == nullptr)
        throw std::runtime_error (std::string ("no LV2 plug-in ") + uri + " on LV2_PATH");
    return *plugin;
}

void checkRequiredFeatures (const LilvPlugin& plugin, const HostFeatures& host)
{
    LilvNodes* required = lilv_plugin_get_required_features (&plugin);
    std::string missing;
    LILV_FOREACH (nodes, i, required)
    {
        const char* uri = lilv_node_as_uri (lilv_nodes_get (required, i));
        if (! host.provides (uri))
            missing += std::string (" ") + uri;
    }
    lilv_nodes_free (required);
    if (! missing.empty())
        throw std::runtime_error (std::string (lilv_node_as_uri (lilv_plugin_get_uri (&plugin)))
                                  + " requires what this host does not provide:" + missing);
}

/** Stereo audio in and out; control ports hold their values; atom inputs carry an empty sequence
    and atom outputs get their whole buffer before every run. */
class Stage
{
public:
    Stage (LilvWorld* world, const PortClasses& classes, const PluginSpec& spec, const HostFeatures& host, double rate,
           const std::array<float*, 2>& in, const std::array<float*, 2>& out)
        : plugin (findPlugin (world, spec.uri)), sequenceUrid (host.map (LV2_ATOM__Sequence)),
          chunkUrid (host.map (LV2_ATOM__Chunk))
    {
        checkRequiredFeatures (plugin, host);
        instance.reset (lilv_plugin_instantiate (&plugin, rate, host.features()));
        if (instance == nullptr)
            throw std::runtime_error (std::string (spec.uri) + " failed to instantiate");
        connectPorts (classes, in, out);
        for (const auto& setting : spec.settings)
            controls[portIndex (world, setting.symbol)] = setting.value;
        lilv_instance_activate (instance.get());
    }

    ~Stage() { lilv_instance_deactivate (instance.get()); } // the instance is freed after this
    Stage (const Stage&) = delete;
    Stage& operator= (const Stage&) = delete;

    void run (std::uint32_t frames) noexcept
    {
        for (auto* sequence : atomOutputs)
        {
            sequence->atom.type = chunkUrid;
            sequence->atom.size = atomBufferBytes - sizeof (LV2_Atom);
        }
        lilv_instance_run (instance.get(), frames);
    }

    std::string bundlePath() const
    {
        char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_bundle_uri (&plugin)), nullptr);
        std::string result = path != nullptr ? path : "";
        lilv_free (path);
        return result;
    }

private:
    void connectPorts (const PortClasses& classes, const std::array<float*, 2>& in, const std::array<float*, 2>& out)
    {
        const std::uint32_t count = lilv_plugin_get_num_ports (&plugin);
        controls.assign (count, 0.0f);
        std::vector<float> defaults (count, std::nanf (""));
        lilv_plugin_get_port_ranges_float (&plugin, nullptr, nullptr, defaults.data());

        std::size_t audioIn = 0, audioOut = 0;
        for (std::uint32_t index = 0; index < count; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (&plugin, index);
            const bool isInput = lilv_port_is_a (&plugin, port, classes.input);
            void* buffer = nullptr;
            if (lilv_port_is_a (&plugin, port, classes.audio))
            {
                auto& used = isInput ? audioIn : audioOut;
                buffer = used < 2 ? (isInput ? in : out)[used] : nullptr;
                ++used;
            }
            else if (lilv_port_is_a (&plugin, port, classes.control))
            {
                controls[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];
                buffer = &controls[index];
            }
            else if (lilv_port_is_a (&plugin, port, classes.atom))
                buffer = atomBuffer (isInput);
            else if (! lilv_port_has_property (&plugin, port, classes.optional))
                throw std::runtime_error (portName (index) + " is of a kind this host does not connect");
            lilv_instance_connect_port (instance.get(), index, buffer);
        }
        if (audioIn != 2 || audioOut != 2)
            throw std::runtime_error (std::string (lilv_node_as_uri (lilv_plugin_get_uri (&plugin)))
                                      + " is not a stereo plug-in (two audio inputs, two outputs)");
    }

    LV2_Atom_Sequence* atomBuffer (bool isInput)
    {
        atomStorage.emplace_back (atomBufferBytes / sizeof (std::uint64_t)); // 64-bit aligned, as atoms are
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomStorage.back().data());
        sequence->atom.type = sequenceUrid;
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        if (! isInput)
            atomOutputs.push_back (sequence);
        return sequence;
    }

    std::uint32_t portIndex (LilvWorld* world, const char* symbol) const
    {
        LilvNode* node = lilv_new_string (world, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (&plugin, node);
        lilv_node_free (node);
        if (port == nullptr)
            throw std::runtime_error (std::string (lilv_node_as_uri (lilv_plugin_get_uri (&plugin))) + " has no port "
                                      + symbol);
        return lilv_port_get_index (&plugin, port);
    }

    std::string portName (std::uint32_t index) const
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (&plugin, index);
        return std::string (lilv_node_as_uri (lilv_plugin_get_uri (&plugin))) + " port "
               + lilv_node_as_string (lilv_port_get_symbol (&plugin, port));
    }

    const LilvPlugin& plugin;
    LV2_URID sequenceUrid, chunkUrid;
    std::unique_ptr<LilvInstance, decltype (&lilv_instance_free)> instance { nullptr, lilv_instance_free };
    std::vector<float> controls;
    std::deque<std::vector<std::uint64_t>> atomStorage;
    std::vector<LV2_Atom_Sequence*> atomOutputs;
};

// ---------------------------------------------------------------------------------------------
// A subject ready to run

/** The subject's plug-ins in series: each reads the buffers the one before wrote (two pairs,
    taking turns), the first reads a copy of the take's block. */
class Rig
{
public:
    Rig (LilvWorld* world, const PortClasses& classes, const Subject& subject, const HostFeatures& host, double rate,
         std::uint32_t blockSize)
    {
        for (auto& buffer : buffers)
            buffer.assign (blockSize, 0.0f);
        for (std::size_t i = 0; i < subject.plugins.size(); ++i)
            stages.push_back (
                std::make_unique<Stage> (world, classes, subject.plugins[i], host, rate, pair (i), pair (i + 1)));
        output = pair (stages.size());
    }

    void process (const float* left, const float* right, std::uint32_t frames) noexcept
    {
        std::copy (left, left + frames, buffers[0].data());
        std::copy (right, right + frames, buffers[1].data());
        for (auto& stage : stages)
            stage->run (frames);
    }

    /** The output's peak over the first second, or NaN when any sample is not finite. */
    float peakOverOneSecond (const Loop& loop, double rate)
    {
        float peak = 0.0f;
        const std::size_t blocks = std::min (loop.blocks, static_cast<std::size_t> (rate) / loop.blockSize + 1);
        for (std::size_t b = 0; b < blocks; ++b)
        {
            process (&loop.left[b * loop.blockSize], &loop.right[b * loop.blockSize], loop.blockSize);
            for (const float* channel : output)
                for (std::uint32_t i = 0; i < loop.blockSize; ++i)
                    peak = std::isfinite (channel[i]) ? std::max (peak, std::abs (channel[i])) : std::nanf ("");
        }
        return peak;
    }

    const std::vector<std::unique_ptr<Stage>>& plugins() const { return stages; }

private:
    std::array<float*, 2> pair (std::size_t index)
    {
        return { buffers[2 * (index % 2)].data(), buffers[2 * (index % 2) + 1].data() };
    }

    std::array<std::vector<float>, 4> buffers;
    std::vector<std::unique_ptr<Stage>> stages;
    std::array<float*, 2> output {};
};

// ---------------------------------------------------------------------------------------------
// Measuring

double cpuSeconds (clockid_t clock) noexcept
{
    timespec now {};
    clock_gettime (clock, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

struct RunCost
{
    double thread = 0.0, process = 0.0; // seconds of CPU
};

/** The whole loop, block after block, with the clocks read once before and once after: a clock
    read per block would cost more than a small plug-in's block on a virtual machine. */
RunCost runLoop (Rig& rig, const Loop& loop) noexcept
{
    const double threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID),
                 processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    for (std::size_t b = 0; b < loop.blocks; ++b)
        rig.process (&loop.left[b * loop.blockSize], &loop.right[b * loop.blockSize], loop.blockSize);
    return { cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart, cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart };
}

std::string loadAverage()
{
    std::ifstream file ("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double firstLoad (const std::string& loads) { return std::atof (loads.c_str()); }

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct Results
{
    std::vector<double> threadSeconds, loads;
};

void printTable (const std::vector<Subject>& subjects, const std::vector<Results>& results, const Loop& loop,
                 double rate, int rounds)
{
    const double audioSeconds = static_cast<double> (loop.blocks * loop.blockSize) / rate;
    std::vector<double> medians;
    for (const auto& result : results)
        medians.push_back (median (result.threadSeconds));
    const auto medianOf = [&] (const std::string& name)
    {
        for (std::size_t i = 0; i < subjects.size(); ++i)
            if (subjects[i].name == name)
                return medians[i];
        return std::nan ("");
    };
    const double x42 = medianOf (x42Name), ours = medianOf (vantoraName);

    std::printf ("\nblock %u: medians of %d rounds of %.0f s (%zu blocks), thread CPU; indented, the peer chain's "
                 "plug-ins alone on the take\n",
                 loop.blockSize, rounds, audioSeconds, loop.blocks);
    std::printf ("%-34s %6s %11s %13s %10s %12s %6s\n", "subject", "block", "us/block", "x real time", "/ x42-dpl",
                 "Vantora / it", "load");
    for (std::size_t i = 0; i < subjects.size(); ++i)
    {
        const std::string name = (subjects[i].chainMember ? "  " : "") + subjects[i].name;
        std::printf ("%-34s %6u %11.2f %13.1f %9.2fx %11.2fx %6.2f\n", name.c_str(), loop.blockSize,
                     1.0e6 * medians[i] / static_cast<double> (loop.blocks), audioSeconds / medians[i],
                     medians[i] / x42, ours / medians[i], median (results[i].loads));
    }
    double membersAlone = 0.0;
    for (std::size_t i = 0; i < subjects.size(); ++i)
        membersAlone += subjects[i].chainMember ? medians[i] : 0.0;
    std::printf ("the chain's plug-ins alone add up to %.2f us per block; in series, %.2f\n",
                 1.0e6 * membersAlone / static_cast<double> (loop.blocks),
                 1.0e6 * medianOf (chainName) / static_cast<double> (loop.blocks));
}

// ---------------------------------------------------------------------------------------------
// The run

struct Settings
{
    std::string lv2Path, takePath;
    int rounds = 5;
    double seconds = 60.0;
};

[[noreturn]] void usage()
{
    std::fprintf (stderr, "usage: vantora-peer-bench --lv2-path DIRS --take FILE.wav [--rounds N] [--seconds S]\n");
    std::exit (2);
}

Settings parseArguments (int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--lv2-path" && hasValue)
            settings.lv2Path = argv[++i];
        else if (arg == "--take" && hasValue)
            settings.takePath = argv[++i];
        else if (arg == "--rounds" && hasValue)
            settings.rounds = std::atoi (argv[++i]);
        else if (arg == "--seconds" && hasValue)
            settings.seconds = std::atof (argv[++i]);
        else
            usage();
    }
    if (settings.lv2Path.empty() || settings.takePath.empty() || settings.rounds < 1 || settings.seconds <= 0.0)
        usage();
    return settings;
}

/** The given directories first (made absolute: lilv takes a relative one for a broken URI), then the
    system's, but not ~/.lv2: an installed copy of Vantora there must not stand in for the build
    under test. */
void setLv2Path (const std::string& dirs)
{
    std::string path;
    for (std::size_t start = 0; start <= dirs.size();)
    {
        const auto end = std::min (dirs.find (':', start), dirs.size());
        if (end > start)
            path += std::filesystem::absolute (dirs.substr (start, end - start)).string() + ":";
        start = end + 1;
    }
    path += "/usr/local/lib/lv2:/usr/lib/lv2";
    setenv ("LV2_PATH", path.c_str(), 1);
    std::printf ("LV2_PATH=%s\n", path.c_str());
}

void describe (const Subject& subject, const Rig& rig)
{
    for (std::size_t i = 0; i < subject.plugins.size(); ++i)
    {
        const auto& spec = subject.plugins[i];
        std::printf ("  %-34s %s (%s)", spec.label, spec.uri, rig.plugins()[i]->bundlePath().c_str());
        for (const auto& setting : spec.settings)
            std::printf (" %s=%g", setting.symbol, static_cast<double> (setting.value));
        std::printf ("\n");
    }
}

/** The output's peak over the first second; a subject whose output is silent or not finite stops
    the run. */
float checkedPeak (Rig& rig, const Subject& subject, const Loop& loop, double rate)
{
    const float peak = rig.peakOverOneSecond (loop, rate);
    if (! std::isfinite (peak) || peak < 1.0e-5f)
        throw std::runtime_error (subject.name + " gave no usable output (peak " + std::to_string (peak) + ")");
    return peak;
}

/** The share of a core that the process uses while its thread only sleeps: the threads a
    plug-in starts for itself (a message thread, a background designer), which the runs' thread
    CPU leaves out and a real-time host pays all the time. */
double ownThreadsWhileIdle()
{
    constexpr double seconds = 2.0;
    const double start = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    return (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - start) / seconds;
}

/** Each subject alone, once: what runs, with which settings and from where, its output, and its
    own threads' CPU while idle. */
void describeSubjects (LilvWorld* world, const PortClasses& classes, const std::vector<Subject>& subjects,
                       const HostFeatures& host, const Loop& loop, double rate)
{
    for (const auto& subject : subjects)
    {
        Rig rig (world, classes, subject, host, rate, loop.blockSize);
        std::printf ("%s:\n", subject.name.c_str());
        describe (subject, rig);
        const float peak = checkedPeak (rig, subject, loop, rate);
        const double idle = ownThreadsWhileIdle();
        std::printf ("  output peak over the first second %.1f dBFS; its own threads while idle %.1f%% of a core\n",
                     20.0 * std::log10 (peak), 100.0 * idle);
    }
}

std::vector<std::unique_ptr<Rig>> makeRigs (LilvWorld* world, const PortClasses& classes,
                                            const std::vector<Subject>& subjects, const HostFeatures& host,
                                            const Loop& loop, double rate)
{
    std::vector<std::unique_ptr<Rig>> rigs;
    for (const auto& subject : subjects)
    {
        rigs.push_back (std::make_unique<Rig> (world, classes, subject, host, rate, loop.blockSize));
        checkedPeak (*rigs.back(), subject, loop, rate);
    }
    return rigs;
}

void measureBlockSize (LilvWorld* world, const PortClasses& classes, UridMap& urids,
                       const std::vector<Subject>& subjects, const StereoTake& take, const Settings& settings,
                       std::uint32_t blockSize, bool describeThem)
{
    const Loop loop = loopTake (take, settings.seconds, blockSize);
    const HostFeatures host (urids, take.sampleRate, blockSize);
    if (describeThem)
        describeSubjects (world, classes, subjects, host, loop, take.sampleRate);
    auto rigs = makeRigs (world, classes, subjects, host, loop, take.sampleRate);

    std::vector<Results> results (subjects.size());
    for (int round = 1; round <= settings.rounds; ++round)
        for (std::size_t i = 0; i < subjects.size(); ++i)
        {
            const std::string loads = loadAverage();
            const RunCost cost = runLoop (*rigs[i], loop);
            results[i].threadSeconds.push_back (cost.thread);
            results[i].loads.push_back (firstLoad (loads));
            // The threads that loaded plug-ins start for themselves (every subject's are loaded) run
            // beside the loop: their CPU is the difference.
            std::printf ("block %3u round %d  %-32s thread %7.3f s  process %+.3f s  load %s\n", blockSize, round,
                         subjects[i].name.c_str(), cost.thread, cost.process - cost.thread, loads.c_str());
            std::fflush (stdout);
        }
    printTable (subjects, results, loop, take.sampleRate, settings.rounds);
}
} // namespace

int main (int argc, char** argv)
{
    const Settings settings = parseArguments (argc, argv);
    try
    {
        const StereoTake take = readWav (settings.takePath);
        std::printf ("take %s: %.1f s at %.0f Hz, looped to %.0f s per run, %d rounds\n", settings.takePath.c_str(),
                     static_cast<double> (take.left.size()) / take.sampleRate, take.sampleRate, settings.seconds,
                     settings.rounds);
        setLv2Path (settings.lv2Path);
        LilvWorld* world = lilv_world_new();
        lilv_world_load_all (world);
        {
            const PortClasses classes (world);
            UridMap urids;
            const auto subjects = makeSubjects();
            bool first = true;
            for (const std::uint32_t blockSize : { 512u, 64u })
            {
                measureBlockSize (world, classes, urids, subjects, take, settings, blockSize, first);
                first = false;
            }
        }
        lilv_world_free (world);
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "vantora-peer-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
