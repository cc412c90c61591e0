#include "stems/OnnxRuntimeEngine.h"

#include "stems/SharedOrtEnvironment.h"

OnnxRuntimeEngine::OnnxRuntimeEngine() = default;

OnnxRuntimeEngine::~OnnxRuntimeEngine() = default;

OnnxRuntimeResult OnnxRuntimeEngine::Initialize()
{
    if (env != nullptr)
        return { true, status };

    try
    {
        env = createOrtEnv (ORT_LOGGING_LEVEL_WARNING, "Quillon");
        version = getOrtVersionString();
        status = "ONNX Runtime initialized, version " + version;
        return { true, status };
    }
    catch (const std::exception& e)
    {
        env.reset();
        status = std::string ("ONNX Runtime failed: ") + e.what();
        return { false, status };
    }
}
