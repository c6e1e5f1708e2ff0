/* Pupil admission ("Принять ученика" on the class's bar): the kind of group
   of the classes, which the movement record names. The previous
   institution is picked from the district's institutions of
   06-institutions.sql. "7А" stands in the class group "7 классы" and shows
   the admission's group; the classes under a stage admit without it. */

SET TERM ^ ;
EXECUTE BLOCK
AS
DECLARE K BIGINT;
DECLARE G BIGINT;
DECLARE C BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_LISTVAL(32, 'Класс') RETURNING_VALUES :K;
  EXECUTE PROCEDURE DEMO_LISTVAL(32, 'Группа') RETURNING_VALUES :G;
  EXECUTE PROCEDURE DEMO_FIND(48, '5А') RETURNING_VALUES :C;
  EXECUTE PROCEDURE FX_SET_VALUE(592, :C, :K, 10);
  EXECUTE PROCEDURE DEMO_FIND(48, '5Б') RETURNING_VALUES :C;
  EXECUTE PROCEDURE FX_SET_VALUE(592, :C, :K, 10);
  EXECUTE PROCEDURE DEMO_FIND(48, '7А') RETURNING_VALUES :C;
  EXECUTE PROCEDURE FX_SET_VALUE(592, :C, :K, 10);
  EXECUTE PROCEDURE DEMO_FIND(48, '7 классы') RETURNING_VALUES :C;
  EXECUTE PROCEDURE FX_SET_VALUE(592, :C, :G, 10);
END^
SET TERM ; ^
COMMIT;
