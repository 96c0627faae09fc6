#include "app/converters.h"

#include "app/convert_common.h"
#include "app/input_run.h"
#include "app/output.h"
#include "app/output_names.h"
#include "platform/platform.h"

InputSpec inputSpec(InputFormat format, const std::string& path, const ConversionSetup& setup)
{
    static const char* const kNames[4] = {"ytd", "ydr", "ydd", "yft"};
    const bool hashed = setup.settings.bHashedFileNames;
    InputSpec spec;
    spec.format = format;
    spec.path = path;
    sendMessage(spec.lead, "Converting %s: %s", kNames[unsigned(format)], path.c_str());
    const std::string base = splitPath(path).baseName;
    switch (format) {
    case InputFormat::Ytd:
        spec.output = ytdOutputPath(path, hashed);
        break;
    case InputFormat::Ydr:
        spec.output = objPath(base);
        spec.firstLine = "drawable_to_obj";
        break;
    case InputFormat::Ydd:
        break;
    case InputFormat::Yft:
        yftOutputNames(path, hashed, &spec.output, &spec.modelName);
        break;
    }
    const bool plainName = !hashed && (format == InputFormat::Ytd || format == InputFormat::Yft);
    if (plainName && isNameTooLong(base))
        sendMessage(spec.lead,
                    "  WARNING: File \"%s\" has too long name. Rename this file manually or use \"bHashedFileNames\" "
                    "option",
                    base.c_str());
    return spec;
}

std::unique_ptr<InputSteps> validateInput(const InputSpec& spec, const RscFile& file, const ConversionSetup& setup,
                                          ConversionEvents& events)
{
    switch (spec.format) {
    case InputFormat::Ytd:
        return textureDictionarySteps(spec, file, setup, events);
    case InputFormat::Ydr:
        return drawableSteps(spec, file, setup, events);
    case InputFormat::Ydd:
        return drawableDictionarySteps(spec, file, setup, events);
    case InputFormat::Yft:
        return fragmentSteps(spec, file, setup, events);
    }
    return nullptr;
}

namespace {

// Keeps an input's lists as they come, within the input's caps.
class CollectingHost : public StepHost {
public:
    PartLender* helpers() override { return nullptr; }
    void hold(uint64_t) override {}
    void release(uint64_t) override {}
    void ready(ConversionEvents&& list) override
    {
        for (ConversionEvent& e : list.events()) {
            if (cap_.admit(e))
                all_.events().push_back(std::move(e));
        }
        cap_.countLeftOut(list);
    }

    ConversionEvents finish(const std::string& file)
    {
        ConversionEvents closing = cap_.closingLines(file);
        for (ConversionEvent& e : closing.events())
            all_.events().push_back(std::move(e));
        return std::move(all_);
    }

private:
    InputCap cap_;
    ConversionEvents all_;
};

ConversionEvents aloneWith(InputSpec spec, const ConversionSetup& setup)
{
    TemporaryFiles files;
    return convertAlone(spec, setup, files);
}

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

InputSpec specOf(InputFormat format, const char* path, const RscFile* file, const std::string& output,
                 const ConversionSetup& setup)
{
    InputSpec spec;
    spec.format = format;
    spec.path = path;
    spec.loaded = file;
    spec.output = output;
    if (format == InputFormat::Ydr)
        spec.firstLine = "drawable_to_obj";
    (void)setup;
    return spec;
}

} // namespace

ConversionEvents convertAlone(const InputSpec& spec, const ConversionSetup& setup, TemporaryFiles& files)
{
    CollectingHost host;
    runInput(spec, setup, files, host);
    return host.finish(spec.path);
}

ConversionEvents textureDictionaryEvents(const char* inputPath, const char* outputPath, const Settings& settings,
                                         const LoadOptions& load, const OutputFault& fault)
{
    ConversionSetup setup = setupOf(settings, ColMaterialRules(), load, fault);
    return aloneWith(specOf(InputFormat::Ytd, inputPath, nullptr, outputPath, setup), setup);
}

ConversionEvents textureDictionaryEvents(const RscFile& file, const char* inputPath, const char* outputPath,
                                         const Settings& settings)
{
    ConversionSetup setup = setupOf(settings, ColMaterialRules(), LoadOptions(), OutputFault());
    return aloneWith(specOf(InputFormat::Ytd, inputPath, &file, outputPath, setup), setup);
}

ConversionEvents drawableEvents(const char* path, const char* baseName, const Settings& settings,
                                const LoadOptions& load, const OutputFault& fault)
{
    ConversionSetup setup = setupOf(settings, ColMaterialRules(), load, fault);
    return aloneWith(specOf(InputFormat::Ydr, path, nullptr, objPath(baseName), setup), setup);
}

ConversionEvents drawableEvents(const RscFile& file, const char* path, const char* baseName, const Settings& settings)
{
    ConversionSetup setup = setupOf(settings, ColMaterialRules(), LoadOptions(), OutputFault());
    return aloneWith(specOf(InputFormat::Ydr, path, &file, objPath(baseName), setup), setup);
}

ConversionEvents drawableDictionaryEvents(const char* path, const Settings& settings, const ColMaterialRules& rules,
                                          const LoadOptions& load, const OutputFault& fault)
{
    ConversionSetup setup = setupOf(settings, rules, load, fault);
    return aloneWith(specOf(InputFormat::Ydd, path, nullptr, "", setup), setup);
}

ConversionEvents drawableDictionaryEvents(const RscFile& file, const char* path, const Settings& settings,
                                          const ColMaterialRules& rules)
{
    ConversionSetup setup = setupOf(settings, rules, LoadOptions(), OutputFault());
    return aloneWith(specOf(InputFormat::Ydd, path, &file, "", setup), setup);
}

ConversionEvents fragmentEvents(const char* inputPath, const char* outputPath, const char* modelName,
                                const Settings& settings, const ColMaterialRules& rules, const LoadOptions& load,
                                const OutputFault& fault)
{
    ConversionSetup setup = setupOf(settings, rules, load, fault);
    InputSpec spec = specOf(InputFormat::Yft, inputPath, nullptr, outputPath, setup);
    spec.modelName = modelName;
    return aloneWith(std::move(spec), setup);
}

ConversionEvents fragmentEvents(const RscFile& file, const char* inputPath, const char* outputPath,
                                const char* modelName, const Settings& settings, const ColMaterialRules& rules)
{
    ConversionSetup setup = setupOf(settings, rules, LoadOptions(), OutputFault());
    InputSpec spec = specOf(InputFormat::Yft, inputPath, &file, outputPath, setup);
    spec.modelName = modelName;
    return aloneWith(std::move(spec), setup);
}
