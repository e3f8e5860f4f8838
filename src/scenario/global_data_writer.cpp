/*
 * Writes snapshots on a thread of its own and brings the outcome back. Each job puts what it has
 * to tell in a list under the lock, and the frame's thread later empties that list.
 */
#include "scenario/global_data_writer.h"

#include <utility>

#include "core/data_notice.h"
#include "store/seal_stream.h"

// Queued jobs use this object's lock and list, so they must end before the members go.
KestGlobalDataWriter::~KestGlobalDataWriter() { thread_.WaitAll(); }

void KestGlobalDataWriter::Write(ref_ptr<KestSealStream> snapshot, const std::string& file) {
    // The snapshot's only holder goes with the job, so its count is only
    // ever touched on the writing thread from here on.
    thread_.Post([this, snapshot = std::move(snapshot), file]() mutable {
        Told told{file, std::string(), {}};
        snapshot->HoldNotes(&told.notes);
        std::string reason;
        if (snapshot->SaveToFileUnlessSame(file.c_str(), &reason) == 0)
            told.failure = reason.empty() ? std::string("it could not be written") : reason;
        // Released first: it was given a pointer to told.notes, and told is moved away below.
        snapshot.reset();
        if (told.failure.empty() && told.notes.empty()) return;
        std::lock_guard<std::mutex> hold(lock_);
        told_.push_back(std::move(told));
    });
}

void KestGlobalDataWriter::ReportFailures() {
    std::vector<Told> told;
    {
        // Swapped out so that the telling happens without the lock and holds up no write.
        std::lock_guard<std::mutex> hold(lock_);
        told.swap(told_);
    }
    for (const Told& t : told) {
        for (const std::string& note : t.notes) KestSealStream::TellNote(note);
        if (!t.failure.empty()) NoteWriteFailure(t.file, t.failure);
    }
}

void KestGlobalDataWriter::Finish() {
    thread_.WaitAll();
    ReportFailures();
}
