// Objects on distinct threads share nothing: eight threads each build, save, open, read,
// export and copy their own spectra at the same time.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "access/spectrum_document.h"
#include "base/failure.h"
#include "test_support/temp_folder.h"

namespace pellix {
namespace {

TEST(Threads, EachThreadUsesItsOwnSpcObject) {
  constexpr int kThreads = 8;
  constexpr int kPoints = 512;
  test_support::TempFolder folder;
  // Sized before the threads start, so each thread writes only its own element and the vector
  // never moves. The main thread reads it after the joins.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it; the rest is shared by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      try {
        std::vector<double> x(kPoints), y(kPoints);
        for (int i = 0; i < kPoints; ++i) {
          x[i] = 400.0 + i;
          // The 512 points stay below the spacing of 1000, so no two threads share a Y value:
          // thread 0 has 0 to 511, thread 1 has 1000 to 1511.
          y[i] = t * 1000.0 + i;
        }
        const std::string name = folder.path("thread" + std::to_string(t) + ".spc");
        // Each round saves to the same name, so later rounds also cover replacing an existing
        // file.
        for (int round = 0; round < 5; ++round) {
          SpectrumDocument written;
          written.setSpectrumData(2, kPoints, x.data(), y.data(), "9:05", "18/6/2018", t);
          written.addSpectrum(1, kPoints, y.data(), t + 1);
          written.setComments("thread " + std::to_string(t));
          written.saveFile(name);

          SpectrumDocument read;
          read.openFile(name);
          std::vector<double> backX(kPoints), backY(kPoints);
          read.getSpectrumData(1, kPoints, backX.data(), backY.data());
          if (read.noOfSpectra() != 2 || backY[17] != y[17] || read.getZIndex(1) != t + 1 ||
              read.comments() != "thread " + std::to_string(t)) {
            failures[t] = "read back other values";
            return;
          }
          read.exportToAscii(folder.path("thread" + std::to_string(t) + ".txt"));
          read.copyToClipboard(0);
        }
      } catch (const Failure& failure) {
        failures[t] = failure.message();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

}  // namespace
}  // namespace pellix
