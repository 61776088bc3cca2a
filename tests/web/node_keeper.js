// The page's record keeper as the game's tests under Node have it: at each
// save it takes the record's bytes from where the program keeps them, as the
// page's keeper does (src/web/pre.js), but writes them into the host's file,
// replaced at once, instead of the browser's storage. The game's tests then
// find on disk what the desktop writer writes: what the page stores after
// the same plays.
Module.recordKeeper = {
  pending: 0,
  problems: [],
  start: function (path, at, size) {
    this.record = { path: path, at: at, size: size };
  },
  save: function () {
    var fs = require('fs');
    var path = this.record.path;
    var temporary = path + '.keeper.tmp';
    try {
      fs.writeFileSync(temporary, HEAPU8.slice(this.record.at, this.record.at + this.record.size));
      fs.renameSync(temporary, path);
    } catch (e) {
      try { fs.unlinkSync(temporary); } catch (ignored) {}
      this.problems.push('cannot write ' + path + ': ' + e.code);
    }
  },
  takeProblems: function () {
    var problems = this.problems;
    this.problems = [];
    return problems;
  },
};
