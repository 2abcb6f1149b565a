// The report of a calibration's posterior and of a hazard sample drawn from one, as dorv-plot
// --report shows them: each input against its prior, the effective sample size, the correlations,
// the flow curve's best-constrained point, which calibration a sample came from; and the report
// of a folder without a posterior exactly as it always was.

#include <gtest/gtest.h>

#include <string>

#include "app/common/ExitStatus.h"
#include "figures/FiguresTestSupport.h"
#include "formats/Provenance.h"

namespace {

using dorvtest::Plot;
using dorvtest::PlotOutcome;
using dorvtest::ReadFile;
using dorvtest::TempDir;
using dorvtest::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kHeader =
    "case,TauY,GammaR,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
    "max_front_velocity_ms,max_final_depth_m,wall_s,stop_reason,deposit_length_m,loglik,"
    "misfit_runout\n";

// A calibration of TauY and GammaR against a runout of 500 m; its summary alone.
void WriteCalibrationSweep(const fs::path& dir) {
  WriteFile(dir / "summary.csv",
            std::string(kHeader) +
                "1,100,1,complete,,10,1500,0,500,1,2,0.1,at_rest,300,-3.9,0\n"
                "2,200,2,complete,,20,1400,0,400,1,3,0.1,at_rest,250,-9.4,-3.33\n"
                "3,300,4,out_of_gas,,30,1300,0.1,300,1,4,0.1,end_time,200,-26,-6.67\n"
                "4,150,8,complete,,12,1450,0,450,1,2.5,0.1,at_rest,280,-5.3,-1.67\n"
                "5,120,16,complete,,11,1480,0,480,1,2.2,0.1,energy_quiet,290,-4.1,-0.67\n"
                "6,600,32,complete,,40,1100,0,100,1,5,0.1,at_rest,100,-92,-13.3\n");
  WriteFile(dir / "sweep.toml",
            "version = '1.0'\nsample = 'random:6:1'\n\n[base]\nTauY = '100'\nGammaR = '5'\n\n"
            "[calibration]\ntarget_runout_m = 500.0\ntarget_runout_sigma_m = 30.0\n"
            "tolerance_percent = 1.0\n\n[posterior]\nbudget = 6\ness_fraction = 0.5\n"
            "method = 'tempered_smc'\nmoves = 3\n\n[[vary]]\nname = 'TauY'\nvalues = '50:700'\n\n"
            "[[vary]]\nname = 'GammaR'\nvalues = '0.5:50:log'\n");
}

// What --calibrate writes beside it: four members of weights 0.4, 0.3, 0.2 and 0.1 (ESS 1 / 0.3),
// and a flow curve narrowest at 1 and 10 1/s alike (the first is the one named).
void WritePosterior(const fs::path& dir) {
  WriteFile(dir / "posterior.csv",
            "member,case,TauY,GammaR,weight,loglik,misfit_runout,outcome,runout_m\n"
            "1,1,100,1,0.4,-3.9,0,complete,500\n2,4,150,8,0.3,-5.3,-1.67,complete,450\n"
            "3,5,120,16,0.2,-4.1,-0.67,complete,480\n4,2,200,2,0.1,-9.4,-3.33,complete,400\n");
  WriteFile(dir / "posterior_inputs.csv",
            "input,prior_q05,prior_median,prior_q95,posterior_q05,posterior_median,posterior_q95\n"
            "TauY,82.5,375,667.5,101,120,190\nGammaR,0.6,5,40,1.2,6,15\n");
  WriteFile(dir / "posterior_correlations.csv",
            "input_a,input_b,correlation\nTauY,GammaR,0.8125\n");
  WriteFile(dir / "flow_curve.csv",
            "shear_rate_per_s,tau_q05_pa,tau_median_pa,tau_q95_pa,relative_width\n"
            "0.1,100,150,175,0.5\n1,175,200,225,0.25\n10,280,320,360,0.25\n100,400,500,700,0.6\n");
  WriteFile(dir / "posterior.txt",
            "Calibration by likelihood-tempered sequential Monte Carlo: 4 members, 6 cases of a "
            "budget of 6\ntemperature 1 reached in 2 stages: the population is the posterior\n"
            "Effective sample size 3.333 of 4\n");
}

std::string Section(const std::string& html, const std::string& id) {
  const std::size_t start = html.find("<section id=\"" + id + "\">");
  if (start == std::string::npos) return {};
  return html.substr(start, html.find("</section>", start) - start);
}

// The page without the line of who made it when, the folder's path as DIR.
std::string Normalised(std::string html, const std::string& dir) {
  const std::size_t made = html.find("<section id=\"made\">");
  if (made != std::string::npos) html.erase(made, html.find("</section>", made) - made);
  for (std::size_t at = html.find(dir); at != std::string::npos; at = html.find(dir, at))
    html.replace(at, dir.size(), "DIR");
  return html;
}

TEST(PosteriorReport, CalibrationFolderShowsItsPosteriorBesideTheCalibration) {
  TempDir dir;
  WriteCalibrationSweep(dir.path());
  WritePosterior(dir.path());
  const PlotOutcome o = Plot({"--report", dir.path().string()});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const std::string html = ReadFile(dir / "report.html");
  // After the calibration it refines, before the sweep's figures.
  const std::size_t at = html.find("<section id=\"posterior\">");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(html.find("<section id=\"calibration\">"), at);
  EXPECT_GT(html.find("<section id=\"figures\">"), at);
  const std::string s = Section(html, "posterior");
  for (const char* text :
       {"<p>temperature 1 reached in 2 stages: the population is the posterior</p>",
        "<p>Effective sample size 3.333 of 4 members.</p>",
        "<tr><td>TauY</td><td>Pa</td><td>375</td><td>82.5 to 667.5</td><td>120</td><td>101 to "
        "190</td></tr>",
        "<tr><td>GammaR</td><td>1/s</td><td>5</td><td>0.6 to 40</td><td>6</td><td>1.2 to "
        "15</td></tr>",
        "<tr><td>TauY</td><td>GammaR</td><td>0.8125</td></tr>",
        "<p>Best constrained at 1 1/s: 200 Pa (5 to 95 % 175 to 225, 25 % of it wide): the "
        "stress the observations fix.</p>",
        // The ring on the flow curve says the same.
        "1 1/s: 200 Pa (175 to 225)"}) {
    EXPECT_NE(s.find(text), std::string::npos) << text << "\n" << s.substr(0, 3000);
  }
  // The histograms of both inputs and their scatter, and the flow curve: two inline figures.
  std::size_t figures = 0;
  for (std::size_t k = s.find("<svg"); k != std::string::npos; k = s.find("<svg", k + 1)) ++figures;
  EXPECT_EQ(figures, 2u);
  EXPECT_NE(s.find("Share of the weight"), std::string::npos);
  EXPECT_NE(s.find("Shear rate (1/s)"), std::string::npos);

  // A posterior file it cannot read: the report is made without it, and says why.
  WriteFile(dir / "posterior_inputs.csv",
            "input,prior_q05,prior_median,prior_q95,posterior_q05,posterior_median,posterior_q95\n"
            "TauY,82.5,375,667.5,101,many,190\n");
  const PlotOutcome bad = Plot({"--report", dir.path().string()});
  ASSERT_EQ(bad.status, dorv::app::kExitOk) << bad.err;
  const std::string page = ReadFile(dir / "report.html");
  EXPECT_EQ(page.find("<section id=\"posterior\">"), std::string::npos);
  EXPECT_NE(page.find("posterior_inputs.csv line 2 is not a row of numbers it can hold; the "
                      "posterior is not shown"),
            std::string::npos)
      << bad.err;
}

// The report of a folder without posterior files, byte for byte as it was before reports showed
// posteriors (its SHA-256 without the line that dates it, the folder's path as DIR).
TEST(PosteriorReport, FolderWithoutAPosteriorReportsAsItAlwaysDid) {
  TempDir dir;
  WriteCalibrationSweep(dir.path());
  const PlotOutcome o = Plot({"--report", dir.path().string()});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const fs::path normalised = dir / "normalised.html";
  WriteFile(normalised, Normalised(ReadFile(dir / "report.html"), dir.path().string()));
  EXPECT_EQ(dorv::FileSha256(normalised.string()).value_or(""),
            "2241d50b75195776bed6f26ea853b07dd2bbbafea054fd206dd0550cf7b502e9")
      << "the report changed; it is in " << normalised;
  if (HasFailure()) {
    std::error_code ec;
    fs::copy_file(normalised, fs::temp_directory_path() / "dorv-plain-report.html",
                  fs::copy_options::overwrite_existing, ec);
  }
}

// A hazard sample drawn from that posterior: its report names the calibration, its members and
// the inputs each side gave, and the sensitivity counts the posterior's inputs with the new ones.
TEST(PosteriorReport, SampleDrawnFromAPosteriorSaysFromWhichAndRanksAllItsInputs) {
  TempDir cal, dir;
  WriteCalibrationSweep(cal.path());
  WritePosterior(cal.path());
  const std::string sha = dorv::FileSha256((cal / "posterior.csv").string()).value_or("");
  WriteFile(dir / "summary.csv",
            "case,InitLen,TauY,GammaR,outcome,message,stop_time_min,front_m,front_velocity_ms,"
            "runout_m,max_front_velocity_ms,max_final_depth_m,wall_s,stop_reason,"
            "deposit_length_m\n"
            "1,80,100,1,complete,,10,1500,0,500,1,2,0.1,at_rest,300\n"
            "2,90,150,8,complete,,12,1560,0,560,1,2.5,0.1,at_rest,280\n"
            "3,100,120,16,complete,,11,1640,0,640,1,2.2,0.1,at_rest,290\n"
            "4,110,100,1,complete,,13,1700,0,700,1,2.1,0.1,at_rest,310\n"
            "5,120,200,2,complete,,14,1790,0,790,1,3,0.1,at_rest,250\n"
            "6,85,100,1,complete,,10,1530,0,530,1,2,0.1,at_rest,300\n");
  WriteFile(dir / "sweep.toml", "version = '1.0'\nsample = 'posterior:" + cal.path().string() +
                                    ":6:3'\n\n[base]\nInitLen = '100'\n\n"
                                    "[posterior_sample]\ninputs = 'TauY,GammaR'\n"
                                    "posterior_sha256 = '" +
                                    sha +
                                    "'\n\n[[vary]]\nname = 'InitLen'\nvalues = "
                                    "'uniform:80:120'\n");
  PlotOutcome o = Plot({"--report", dir.path().string()});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  std::string html = ReadFile(dir / "report.html");
  const std::string drawn = Section(html, "posterior-sample");
  for (const std::string& text :
       {"<tr><td>calibration</td><td>" + cal.path().string() + "</td></tr>",
        std::string("<tr><td>cases drawn</td><td>6</td></tr>"),
        std::string("<tr><td>seed</td><td>3</td></tr>"),
        std::string("<tr><td>members of the posterior</td><td>4 (effective sample size "
                    "3.333)</td></tr>"),
        std::string("<tr><td>inputs taken from a member</td><td>TauY, GammaR</td></tr>"),
        std::string("<tr><td>inputs drawn anew</td><td>InitLen</td></tr>"),
        std::string("<p>The calibration: temperature 1 reached in 2 stages")}) {
    EXPECT_NE(drawn.find(text), std::string::npos) << text << "\n" << drawn;
  }
  // The posterior's inputs are ranked with the new one, and said to come together.
  const std::string sens = Section(html, "sensitivity");
  for (const char* text :
       {"<tr><td>InitLen</td><td>runout_m</td><td>1.000</td><td>6</td></tr>",
        "<tr><td>TauY</td><td>runout_m</td>", "<tr><td>GammaR</td><td>runout_m</td>",
        "<p>The inputs TauY, GammaR come together from the posterior&#39;s members, and InitLen "
        "are drawn anew: a posterior&#39;s inputs correlated among themselves share their "
        "influence. Their correlations: TauY, GammaR: 0.8125.</p>"}) {
    EXPECT_NE(sens.find(text), std::string::npos) << text << "\n" << sens;
  }
  o = Plot({"--sweep", (dir / "summary.csv").string(), "--sensitivity"});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const std::string csv = ReadFile(dir / "sensitivity.csv");
  EXPECT_NE(csv.find("\nInitLen,runout_m,1,6\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\nTauY,runout_m,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\nGammaR,runout_m,"), std::string::npos) << csv;

  // The posterior gone on since: the sample is no longer its, and no report is made of it.
  fs::remove(dir / "report.html");
  WriteFile(cal / "posterior.csv", ReadFile(cal / "posterior.csv") + "5,6,600,32,0,-92,,,\n");
  o = Plot({"--report", dir.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitInput);
  EXPECT_NE(o.err.find("is not the one this sweep drew from: its SHA-256 has changed"),
            std::string::npos)
      << o.err;
  EXPECT_FALSE(fs::exists(dir / "report.html"));
}

}  // namespace
