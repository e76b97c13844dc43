#include "runtime/RunServices.h"
#include "runtime/procedure/RecordBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

using namespace Tollmark::Varnock::Runtime;

namespace
{

class RunServicesTest : public ::testing::Test
{
protected:
    RunServicesTest()
        : root_(std::filesystem::temp_directory_path() /
                ("varnock-services-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          catalogue_(Load()), console_(out_ = std::tmpfile(), false)
    {
        std::filesystem::create_directories(root_);
        procedure_.name = "services";
        procedure_.file = root_ / "proc.yaml";
        procedure_.blocks = {{"Analyzer", "B_DeviceTMAnalyzer", "A", 3, false, {}},
                             {"Emulated", "B_DeviceTMAnalyzer", "E", 3, true, {}}};
        procedure_.generator = GeneratorSettings{{"TMGeneratorPow", "-5.5"}};
        results_ =
            std::make_unique<ResultsStore>(root_ / "results", procedure_.name, procedure_.file);
        PathLossTable paths;
        paths.AddFixed("DUT_OUT", 3.5);
        services_ = std::make_unique<RunServices>(console_, *results_, procedure_, catalogue_,
                                                  std::move(paths));
    }
    ~RunServicesTest() override
    {
        services_.reset();
        results_.reset();
        std::fclose(out_);
        std::filesystem::remove_all(root_);
    }

    static BlockCatalogue Load()
    {
        std::ifstream in(VARNOCK_DEFINITION_DOCUMENT, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return BlockCatalogue::Parse(text.str());
    }

    std::filesystem::path root_;
    BlockCatalogue catalogue_;
    std::FILE* out_;
    Console console_;
    Procedure procedure_;
    std::unique_ptr<ResultsStore> results_;
    std::unique_ptr<RunServices> services_;
};

TEST_F(RunServicesTest, GeneratorStandInAnswersWithTheFullReplyRecordAndTheCallsContext)
{
    const auto request = BuildRecord({}, {}, {4, 9, 2, ""});
    const auto reply =
        services_->SendSyncMsgData("Analyzer", "TMAnalyzerOutPort", "GetSigGenSettings", request);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->size(), 571u);
    EXPECT_EQ(0, std::memcmp(reply->data(), request.data(), 17)) << "context copied";
    const auto fields = ReadRecord(catalogue_.RequiredFunction("GetSigGenSettings")->replies,
                                   reply->data(), reply->size());
    EXPECT_EQ(fields.front(), (std::pair<std::string, std::string>{"TMGeneratorPow", "-5.5"}));
    EXPECT_THROW(services_->SendSyncMsgData("Analyzer", "OtherPort", "GetSigGenSettings", request),
                 std::runtime_error);

    services_->SendAsyncReplyMsgData("Analyzer", "TMAnalyzerOutPort", "GetSigGenSettings", request);
    EXPECT_TRUE(services_->WaitForAsyncReply("Analyzer", "TMAnalyzerOutPort"));
    EXPECT_FALSE(services_->WaitForAsyncReply("Analyzer", "TMAnalyzerOutPort"))
        << "a reply is collected once";
}

TEST_F(RunServicesTest, PathsLossesAndRemoteCopies)
{
    EXPECT_DOUBLE_EQ(services_->SendSyncGetPathLoss("Analyzer", "DUT_OUT", 1.95e9, 0), -3.5);
    EXPECT_EQ(services_->GetPath(1), root_.string() + "/");
    EXPECT_EQ(services_->GetPath(6), results_->RunFolder().string() + "/");
    EXPECT_THROW(services_->GetPath(3), std::runtime_error);

    std::ofstream(root_ / "config.dfl") << "x";
    EXPECT_TRUE(services_->RemoteCopy("Analyzer", "config.dfl", "10.0.0.7", ""));
    EXPECT_TRUE(
        std::filesystem::exists(results_->RunFolder() / "remote" / "10.0.0.7" / "config.dfl"));
    EXPECT_FALSE(services_->RemoteCopy("Analyzer", "missing.dfl", "10.0.0.7", ""));
    for (const auto* host : {"../x", "a/b", "", "h;rm"})
        EXPECT_FALSE(services_->RemoteCopy("Analyzer", "config.dfl", host, "")) << host;
    EXPECT_THROW(services_->SetDutFolderName("Analyzer", "../out"), std::runtime_error);
}

TEST_F(RunServicesTest, ALoggedTraceServesItsFunctionToTheEndAndThenGoes)
{
    services_->SetCurrentCall("Analyzer", {1, 4, 0, ""});
    const int kept = services_->CreateTrace("Unlogged");
    const int trace = services_->CreateTrace("AM_AM");
    services_->AddTraceColumnFromStringUnit(trace, "-20,-10,", ',', "Pin", "dBm", 0);
    services_->AddTraceColumnFromStringUnit(trace, "5,14.5,", ',', "Pout", "dBm", 0);
    services_->SendAsyncLogTrace("Analyzer", "SaveTrace#4", trace, 1, "");
    // The same function goes on with the trace it has logged.
    services_->AddTraceCommentLine(trace, "after the log");
    services_->SendAsyncLogTrace("Analyzer", "SaveTrace#4", trace, 1, "");
    EXPECT_EQ(services_->TracesHeld(), 2u);

    services_->CallEnded("Emulated");
    EXPECT_EQ(services_->TracesHeld(), 2u) << "another block's end frees nothing of this one";
    services_->CallEnded("Analyzer");
    EXPECT_EQ(services_->TracesHeld(), 1u) << "the logged trace is freed, the unlogged one kept";
    EXPECT_NO_THROW(services_->DeleteTrace(trace)) << "deleting a released trace does nothing";
    services_->DeleteTrace(kept);
    EXPECT_EQ(services_->TracesHeld(), 0u);
    EXPECT_THROW(services_->DeleteTrace(kept + 100), TraceError) << "an id never handed out";

    const auto first = results_->RunFolder() / "traces" / "AM_AM.csv";
    const auto second = results_->RunFolder() / "traces" / "AM_AM-2.csv";
    std::ifstream in(second);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_EQ(text.str(), "# after the log\nPin [dBm],Pout [dBm]\n-20,5\n-10,14.5\n");
}

TEST_F(RunServicesTest, EmulatedBlocksGetAConnectionWithoutAnInstrument)
{
    const auto opened = services_->VisaOpenConn("TCPIP::192.0.2.1::hislip0", "Emulated", 50);
    EXPECT_EQ(opened.status, 0);
    EXPECT_EQ(services_->VisaGetStatus(opened.connId), 0);
    EXPECT_EQ(services_->VisaCloseConn(opened.connId), 0);

    const auto refused = services_->VisaOpenConn("TCPIP::127.0.0.1::1::SOCKET", "Analyzer", 200);
    EXPECT_LT(refused.status, 0);
    EXPECT_NE(refused.connId, 0) << "a failed open still answers a connection";
    EXPECT_EQ(services_->VisaGetStatus(refused.connId), refused.status);
}

TEST_F(RunServicesTest, DeviceParametersStartFromTheDocumentsDefaults)
{
    EXPECT_EQ(services_->GetDeviceParamCharPtr(1, "InputCoupling"), "AC50");
    EXPECT_DOUBLE_EQ(services_->GetDeviceParamDouble(1, "MechAtt"), -999);
    services_->SetDeviceParamBool(1, "PreampState", true);
    services_->SetDeviceParamDirtyFlag(1, "PreampState", false);
    const auto flagged = services_->GetDeviceParamBool1(1, "PreampState");
    EXPECT_TRUE(flagged.value);
    EXPECT_FALSE(flagged.flag);
}

} // namespace
