/*
 * Prepares an input's job, picks the converter for its format, and offers direct entry points that
 * convert one input alone. For a run over many files, inputJob makes the names and the opening
 * lines, and validateInput returns the steps. The ...Events functions instead build a setup and a
 * job from their arguments and go through aloneWith to convertAlone, which runs the input against
 * a CollectingHost and returns the gathered events.
 */
#include "app/converters.h"

#include "app/convert_common.h"
#include "app/input_run.h"
#include "app/output.h"
#include "app/output_names.h"
#include "platform/platform.h"

InputJob inputJob(InputFormat format, const std::string& path, const ConversionSetup& setup)
{
    // Indexed by the value of InputFormat, so the order must follow the enum: Yft is 3 and gives
    // "yft". A new format needs its name here as well.
    static const char* const kNames[4] = {"ytd", "ydr", "ydd", "yft"};
    const bool hashed = setup.settings.bHashedFileNames;
    InputJob input;
    input.format = format;
    input.path = path;
    sendMessage(input.lead, "Converting %s: %s", kNames[unsigned(format)], path.c_str());
    const std::string base = splitPath(path).baseName;
    switch (format) {
    case InputFormat::Ytd:
        input.output = ytdOutputPath(path, hashed);
        break;
    case InputFormat::Ydr:
        input.output = objPath(base);
        input.firstLine = "drawable_to_obj";
        break;
    case InputFormat::Ydd:
        // output stays empty: each drawable of a dictionary gets its own name from its hash when
        // it is planned.
        break;
    case InputFormat::Yft:
        yftOutputNames(path, hashed, &input.output, &input.modelName);
        break;
    }
    // The length of the base name matters where it goes into the output name, so hashed names are
    // left out, as are .ydr and .ydd inputs.
    const bool plainName = !hashed && (format == InputFormat::Ytd || format == InputFormat::Yft);
    if (plainName && isNameTooLong(base))
        sendMessage(input.lead,
                    "  WARNING: File \"%s\" has too long name. Rename this file manually or use \"bHashedFileNames\" "
                    "option",
                    base.c_str());
    return input;
}

std::unique_ptr<InputSteps> validateInput(const InputJob& input, const RscFile& file, const ConversionSetup& setup,
                                          ConversionEvents& events)
{
    // Without a default case, a compiler that checks switches over enums can point out a format
    // added later. A value outside the enum falls through to null.
    switch (input.format) {
    case InputFormat::Ytd:
        return textureDictionarySteps(input, file, setup, events);
    case InputFormat::Ydr:
        return drawableSteps(input, file, setup, events);
    case InputFormat::Ydd:
        return drawableDictionarySteps(input, file, setup, events);
    case InputFormat::Yft:
        return fragmentSteps(input, file, setup, events);
    }
    return nullptr;
}

namespace {

// Keeps an input's lists as they come, within the input's caps.
class CollectingHost : public StepHost {
public:
    // Converting alone has no helper threads to lend and no shared memory budget, so this answers
    // null and hold and release do nothing.
    PartLender* helpers() override { return nullptr; }
    void hold(uint64_t) override {}
    void release(uint64_t) override {}
    void ready(ConversionEvents&& list) override
    {
        // Each entry is put to the cap in the order it arrives; a refused one is left out, but
        // those after it are still asked about. Admitted entries are moved from, so list is spent
        // afterwards.
        for (ConversionEvent& e : list.events()) {
            if (cap_.admit(e))
                all_.events().push_back(std::move(e));
        }
        cap_.countLeftOut(list);
    }

    ConversionEvents finish(const std::string& file)
    {
        // The closing lines are added without asking the cap, so they appear even when it is full.
        // all_ is moved out, so finish is called once, after the last list.
        ConversionEvents closing = cap_.closingLines(file);
        for (ConversionEvent& e : closing.events())
            all_.events().push_back(std::move(e));
        return std::move(all_);
    }

private:
    InputCap cap_;
    ConversionEvents all_;
};

// input is taken by value and lives until the conversion has returned, which the steps need
// because some keep a reference to it.
ConversionEvents aloneWith(InputJob input, const ConversionSetup& setup)
{
    TemporaryFiles files;
    return convertAlone(input, setup, files);
}

// Copies the caller's values over the defaults, so the setup does not depend on the arguments'
// lifetime.
ConversionSetup setupOf(const Settings& settings, const ColMaterialRules& rules, const LoadOptions& load,
                        const OutputFault& fault)
{
    ConversionSetup setup;
    setup.settings = settings;
    setup.rules = rules;
    setup.load = load;
    setup.fault = fault;
    return setup;
}

// The job of one input converted alone: its names as the caller gives them, no lines before it.
InputJob jobOf(InputFormat format, const char* path, const RscFile* file, const std::string& output)
{
    // lead stays empty and modelName is left to the fragment callers. path becomes a std::string
    // and so must not be null; file may be null, and the input is then read from path.
    InputJob input;
    input.format = format;
    input.path = path;
    input.loaded = file;
    input.output = output;
    if (format == InputFormat::Ydr)
        input.firstLine = "drawable_to_obj";
    return input;
}

} // namespace

ConversionEvents convertAlone(const InputJob& input, const ConversionSetup& setup, TemporaryFiles& files)
{
    // One host per input, so its caps start afresh with each call.
    CollectingHost host;
    runInput(input, setup, files, host);
    return host.finish(input.path);
}

ConversionEvents textureDictionaryEvents(const char* inputPath, const char* outputPath, const Settings& settings,
                                         const LoadOptions& load, const OutputFault& fault)
{
    // A texture dictionary makes no collision output, so default material rules are enough.
    ConversionSetup setup = setupOf(settings, ColMaterialRules(), load, fault);
    return aloneWith(jobOf(InputFormat::Ytd, inputPath, nullptr, outputPath), setup);
}

ConversionEvents textureDictionaryEvents(const RscFile& file, const char* inputPath, const char* outputPath,
                                         const Settings& settings)
{
    // The file is already in memory, so default load options are passed, and no output is made to
    // fail.
    ConversionSetup setup = setupOf(settings, ColMaterialRules(), LoadOptions(), OutputFault());
    return aloneWith(jobOf(InputFormat::Ytd, inputPath, &file, outputPath), setup);
}

ConversionEvents drawableEvents(const char* path, const char* baseName, const Settings& settings,
                                const LoadOptions& load, const OutputFault& fault)
{
    ConversionSetup setup = setupOf(settings, ColMaterialRules(), load, fault);
    // The .obj name comes from baseName and not from path, so the caller may name the output
    // differently from the input.
    return aloneWith(jobOf(InputFormat::Ydr, path, nullptr, objPath(baseName)), setup);
}

ConversionEvents drawableEvents(const RscFile& file, const char* path, const char* baseName, const Settings& settings)
{
    ConversionSetup setup = setupOf(settings, ColMaterialRules(), LoadOptions(), OutputFault());
    return aloneWith(jobOf(InputFormat::Ydr, path, &file, objPath(baseName)), setup);
}

ConversionEvents drawableDictionaryEvents(const char* path, const Settings& settings, const ColMaterialRules& rules,
                                          const LoadOptions& load, const OutputFault& fault)
{
    ConversionSetup setup = setupOf(settings, rules, load, fault);
    // The output is passed as "" because the names are formed later, from path and each drawable's
    // hash.
    return aloneWith(jobOf(InputFormat::Ydd, path, nullptr, ""), setup);
}

ConversionEvents drawableDictionaryEvents(const RscFile& file, const char* path, const Settings& settings,
                                          const ColMaterialRules& rules)
{
    ConversionSetup setup = setupOf(settings, rules, LoadOptions(), OutputFault());
    return aloneWith(jobOf(InputFormat::Ydd, path, &file, ""), setup);
}

ConversionEvents fragmentEvents(const char* inputPath, const char* outputPath, const char* modelName,
                                const Settings& settings, const ColMaterialRules& rules, const LoadOptions& load,
                                const OutputFault& fault)
{
    ConversionSetup setup = setupOf(settings, rules, load, fault);
    InputJob input = jobOf(InputFormat::Yft, inputPath, nullptr, outputPath);
    // Set after jobOf, which has no parameter for it; a null modelName is not allowed, as it is
    // assigned to a std::string.
    input.modelName = modelName;
    return aloneWith(std::move(input), setup);
}

ConversionEvents fragmentEvents(const RscFile& file, const char* inputPath, const char* outputPath,
                                const char* modelName, const Settings& settings, const ColMaterialRules& rules)
{
    ConversionSetup setup = setupOf(settings, rules, LoadOptions(), OutputFault());
    InputJob input = jobOf(InputFormat::Yft, inputPath, &file, outputPath);
    input.modelName = modelName;
    return aloneWith(std::move(input), setup);
}
